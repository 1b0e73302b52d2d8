// Every test program, and every program a test starts (the client, the
// gallery, the shell), runs with the tests' own program folder: the daily log,
// the game's ini and the temporary files of a test never go into the folder of
// the client a person runs from the build. The folder holds our assets, copied
// there by the build (tests/CMakeLists.txt). A folder already named in the
// environment is kept.
#include <cstdlib>

namespace {

[[maybe_unused]] const int g_programFolder = setenv("VUSK_PROGRAM_DIR", VUSK_BINARY_DIR "/tests/program", 0);

} // namespace
