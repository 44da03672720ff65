#include "server/http_target.h"

#include <gtest/gtest.h>

#include <string>

namespace vondalix::server {
namespace {

TEST(HttpTargetTest, PathAndQueryValues) {
  struct Case {
    const char* target;
    const char* name;
    const char* path;
    const char* value;
  };
  const Case cases[] = {
      {"/ws?table=ab12", "table", "/ws", "ab12"},
      {"/ws", "table", "/ws", ""},
      {"/api/links?host=1&table=2", "table", "/api/links", "2"},
      {"/api/links?tablex=1&table=2", "table", "/api/links", "2"},  // a longer name is another
      {"/?table", "table", "/", ""},                                // a name with no value
      {"/?table=&x=1", "table", "/", ""},
      {"/?a=1&&table=b=c", "table", "/", "b=c"},  // the value runs to the next '&'
      {"/?x=1#table=2", "table", "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(PathOf(c.target), c.path);
    EXPECT_EQ(QueryValue(c.target, c.name), c.value);
  }
}

}  // namespace
}  // namespace vondalix::server
