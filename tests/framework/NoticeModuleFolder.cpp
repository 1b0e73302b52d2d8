// The test programs run from their own folders of the build tree, with program
// folders of their own: they find the notice module where the build made it.
#include "framework/NoticeDownload.h"

namespace {

[[maybe_unused]] const bool g_noticeModuleFolder =
    (CNoticeDownloader::SetModuleFolderForTest(VUSK_BINARY_DIR "/game"), true);

} // namespace
