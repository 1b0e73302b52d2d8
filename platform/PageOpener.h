#pragma once
// Opening a web page in the user's browser: http and https addresses only,
// through a launcher that tests replace.

#include <functional>
#include <string>

using PageLauncher = std::function<bool(const std::string& url)>;

// false, nothing opened, for any other scheme or an empty address.
bool OpenWebPage(const std::string& url);
bool IsWebPageAddress(const std::string& url);
// A null launcher restores QDesktopServices::openUrl.
void SetPageLauncher(PageLauncher launcher);
