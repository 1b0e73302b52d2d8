#pragma once
// The one rule for every web page the shell opens (chat links, notice links,
// the server's result link, the rules page): an http or https address, parsed,
// handed to the page opener (never a shell). The user's signature (uid and
// sign) goes only to the platform's own hosts: the web base's host and the
// room's notice and portal hosts. Any other host gets the address unsigned, and
// no signature is even asked of the lobby for it. UI thread only.

#include <functional>
#include <string>
#include <vector>

// The hosts a signature may go to, lower case: the web base's, the room's
// notice host and its portal's. Each may be given as a bare host, host:port or
// a full address; empty or unparsable ones are left out.
std::vector<std::string> PlatformHosts(const std::string& webBase, const std::string& notifyHost,
                                       const std::string& portal);
// Of the running application (the keys file's web base, the roster's room);
// only the web base without one.
std::vector<std::string> CurrentPlatformHosts();

// The parsed, encoded form of an http or https address with a host and no user
// part; empty for anything else.
std::string CheckedWebAddress(const std::string& url);
// true when the address is acceptable and its host is one of hosts (exactly,
// without regard to case; a sub-domain is another host).
bool IsPlatformAddress(const std::string& url, const std::vector<std::string>& hosts);

// The address to open: empty when it is not acceptable; with the query
// "uid=<userId>&sign=<sign>" (before any '#' part) only when sign is set and
// the host is a platform host. requestSign is called only then; its answer is
// percent-encoded so that it cannot change the address around it.
std::string SignedWebAddress(const std::string& url, int sign, const std::vector<std::string>& hosts,
                             int userId, const std::function<std::string()>& requestSign);

// "正在打开<at most 32 characters of the address>...": cut at a whole character.
std::string OpeningWaitText(const std::string& url);

// Opens a page for the user: checks the address, shows the wait text for 15 s,
// signs it when asked and allowed (the application's MakeSignedUrl, which may
// wait for the lobby), opens it and hides the wait text again. false, nothing
// shown or opened, for an address the rule refuses; false as well when the
// opener could not start the browser.
bool OpenWebPage(const std::string& url, int sign);
