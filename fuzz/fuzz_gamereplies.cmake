# The game client's connection and state, the fake lobby's enter data: linked as the push target is.
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz_gamepushes.cmake)
