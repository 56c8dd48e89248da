/*
 * Checks SplitLocationUrl against a table of URLs. Each case says whether the split must succeed
 * and, if it does, which host, port and path it must give. The cases show that a URL without a
 * port gets 80, that the scheme is matched without regard to case, and that a ':' after the first
 * '/' belongs to the path.
 */
#include <gtest/gtest.h>

#include "location_url.h"

namespace station {
namespace {

TEST(LocationUrlTest, SplitsHostPortAndPath) {
  struct Case {
    const char *url;
    bool ok;
    const char *host;
    uint16_t port;
    const char *path;
  };
  // Every rejected case has one flaw: no path after the host, an empty host, a missing scheme, an
  // empty, zero, too large or non-digit port, or a newline or space in the path.
  const Case cases[] = {
      {"http://10.0.0.1:5000/rootDesc.xml", true, "10.0.0.1", 5000, "/rootDesc.xml"},
      {"http://10.0.0.1/", true, "10.0.0.1", 80, "/"},
      {"http://10.0.0.1/a/b?c=d", true, "10.0.0.1", 80, "/a/b?c=d"},
      {"HTTP://10.0.0.1:65535/x", true, "10.0.0.1", 65535, "/x"},
      // A ':' in the path is not a port.
      {"http://10.0.0.1/desc:1.xml", true, "10.0.0.1", 80, "/desc:1.xml"},
      {"http://10.0.0.1", false, "", 0, ""},
      {"http://10.0.0.1:5000", false, "", 0, ""},
      {"10.0.0.1:5000/rootDesc.xml", false, "", 0, ""},
      {"http:///rootDesc.xml", false, "", 0, ""},
      {"http://10.0.0.1:/x", false, "", 0, ""},
      {"http://10.0.0.1:0/x", false, "", 0, ""},
      {"http://10.0.0.1:65536/x", false, "", 0, ""},
      {"http://10.0.0.1:50a/x", false, "", 0, ""},
      {"http://10.0.0.1:5000/x\nHost: elsewhere", false, "", 0, ""},
      {"http://10.0.0.1:5000/a b", false, "", 0, ""},
  };
  for (const Case &c : cases) {
    // The trace names the URL, so a failure inside the loop shows which case broke.
    SCOPED_TRACE(c.url);
    std::string host, path;
    uint16_t port = 0;
    // ASSERT rather than EXPECT ends the test at the first wrong verdict, so the fields of a split
    // that should have failed are never compared.
    ASSERT_EQ(SplitLocationUrl(c.url, &host, &port, &path), c.ok);
    // On a rejected URL only the verdict counts; host, port and path are not checked.
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(path, c.path);
  }
}

}  // namespace
}  // namespace station
