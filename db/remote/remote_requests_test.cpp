/*
 * Checks GetRequestName against a table of codes, among them close neighbours of known ones (2
 * after 1, 1361 after 1360) and the largest Word, 65535. SCOPED_TRACE puts the code into a
 * failure's message.
 */
#include "db/remote/remote_requests.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoteRequestsTest, NamesKnownCodesAndNothingElse) {
  struct TCase {
    Word Code;
    const char* Name;
  };
  const TCase cases[] = {
      {0, "REQUEST_CONNECTPARAMS"},       {1, "REQUEST_PING"},
      {20, "REQUEST_LOGIN"},              {451, "REQUEST_TABLESIZE"},
      {780, "REQUEST_CALLBACKRESPONSE"},  {1251, "REQUEST_PROCEDURE"},
      {1360, "REQUEST_DELETERECORDBLOCK"}, {2, ""},
      {455, ""},                          {1361, ""},
      {65535, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(c.Name, GetRequestName(c.Code));
  }
  EXPECT_EQ(20, REQUEST_LOGIN);
}

}  // namespace
