// Tests of KError: code and message over an owner's table, and codes the table does not hold.
#include "foundation/KError.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

const char* const kGeometryMessages[] = {"Parameter out of range.", "Parameter is NULL.", "Out of memory."};
const int kGeometryMessageCount = 3;

TEST(KError, CodeAndMessageFollowTheTable) {
    KError error(kGeometryMessages, kGeometryMessageCount);
    EXPECT_EQ(-1, error.GetErrorCode());
    EXPECT_STREQ("", error.GetMessage());

    error.SetErrorCode(1);
    EXPECT_EQ(1, error.GetErrorCode());
    EXPECT_STREQ("Parameter is NULL.", error.GetMessage());

    error.SetMessage("Own words.");
    EXPECT_EQ(1, error.GetErrorCode());
    EXPECT_STREQ("Own words.", error.GetMessage());

    error.SetErrorCodeAndMessage(2, "Take not found.");
    EXPECT_EQ(2, error.GetErrorCode());
    EXPECT_STREQ("Take not found.", error.GetMessage());

    error.SetMessage(nullptr);
    EXPECT_STREQ("", error.GetMessage());

    error.Clear();
    EXPECT_EQ(-1, error.GetErrorCode());
    EXPECT_STREQ("", error.GetMessage());
}

// The table is a fixed array; a code beyond it is kept, but nothing is read past the array.
TEST(KError, CodeOutsideTheTableKeepsTheCodeWithAnEmptyMessage) {
    KError error(kGeometryMessages, kGeometryMessageCount);
    for (int code : {3, 4, 1000, INT_MAX, -1, -2, INT_MIN}) {
        error.SetErrorCode(0);
        error.SetErrorCode(code);
        EXPECT_EQ(code, error.GetErrorCode());
        EXPECT_STREQ("", error.GetMessage()) << code;
    }

    KError noTable(nullptr, 5);
    noTable.SetErrorCodeAndMessage(0, "Given.");
    EXPECT_EQ(0, noTable.GetErrorCode());
    EXPECT_STREQ("Given.", noTable.GetMessage());
    noTable.SetErrorCode(0);
    EXPECT_STREQ("", noTable.GetMessage());
}

// A given text is the error's own copy: its owner may change or free it at once, and it may even
// lie inside the current message.
TEST(KError, GivenTextIsCopied) {
    KError error(kGeometryMessages, kGeometryMessageCount);
    {
        std::string given = "Read failed at block 7.";
        error.SetMessage(given.c_str());
        given.assign(given.size(), 'x');
    }
    EXPECT_STREQ("Read failed at block 7.", error.GetMessage());
    error.SetMessage(error.GetMessage() + 5);
    EXPECT_STREQ("failed at block 7.", error.GetMessage());
    error.SetErrorCode(2);
    EXPECT_STREQ("Out of memory.", error.GetMessage());
    error.SetErrorCodeAndMessage(0, "Out of memory.");
    EXPECT_EQ(0, error.GetErrorCode());
    EXPECT_STREQ("Out of memory.", error.GetMessage());
    error.SetErrorCode(0);
    EXPECT_STREQ("Parameter out of range.", error.GetMessage());
}

}  // namespace
