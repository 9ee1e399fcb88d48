/*
 * Checks where the text of an error message goes. QvnErrorMessage takes a number and hands it with
 * its text to the sink of the given session, or writes the text to standard error when there is no
 * sink or no session. The fixture owns one session whose sink records into a vector, and the tests
 * compare that record with MessageText.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/kxvwser.h"
#include "wser/wser_host.h"

namespace kxv::wser {
namespace {

struct Shown {
  uint32_t number;
  std::string text;
};

// The sink captures this and appends to shown, so it must not be called once the fixture is gone.
// The destructor destroys the session before the members go.
class MessagesTest : public ::testing::Test {
 protected:
  MessagesTest() : session(CreateSession()) {
    SetMessageSink(session, [this](uint32_t number, const std::string& text) {
      shown.push_back({number, text});
    });
  }
  ~MessagesTest() override { DestroySession(session); }

  HSess session;
  std::vector<Shown> shown;
};

TEST_F(MessagesTest, NoMemoryMessageReachesTheSink) {
  QvnErrorMessage(session, SMapperGetException(session), 1325, 0, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].number, 1325u);
  EXPECT_EQ(shown[0].text,
            "There is not enough memory to open the document. Close other "
            "programs or documents and try again.");
  EXPECT_EQ(shown[0].text, MessageText(1325));
}

TEST_F(MessagesTest, UnknownNumberStillNamesItsNumber) {
  // Both ends of the 32-bit range and a number between them. The text must contain the decimal
  // digits, so 4294967295 has to be printed as unsigned.
  for (uint32_t number : {0u, 4711u, 4294967295u}) {
    SCOPED_TRACE(number);
    shown.clear();
    QvnErrorMessage(session, 0, number, 0, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].number, number);
    EXPECT_NE(shown[0].text.find(std::to_string(number)), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].text, MessageText(number));
  }
}

TEST_F(MessagesTest, EachSessionHasItsOwnSink) {
  HSess other = CreateSession();
  std::vector<uint32_t> other_shown;
  SetMessageSink(other, [&other_shown](uint32_t number, const std::string&) {
    other_shown.push_back(number);
  });
  QvnErrorMessage(other, 0, 1325, 0, 0);
  // The second session goes before the checks, so a failed check cannot leak it. Its record lives
  // in this function and stays readable.
  DestroySession(other);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(other_shown, std::vector<uint32_t>{1325});
}

TEST_F(MessagesTest, WithoutASinkTheTextGoesToStandardError) {
  // A null function removes the sink that the fixture installed.
  SetMessageSink(session, nullptr);
  ::testing::internal::CaptureStderr();
  QvnErrorMessage(session, 0, 1325, 0, 0);
  QvnErrorMessage(nullptr, 0, 4711, 0, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, MessageText(1325) + "\n" + MessageText(4711) + "\n");
  EXPECT_TRUE(shown.empty());
}

TEST_F(MessagesTest, ASinkThatThrowsDoesNotEscape) {
  SetMessageSink(session, [](uint32_t, const std::string&) { throw std::runtime_error("sink"); });
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(QvnErrorMessage(session, 0, 1325, 0, 0));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The text must not be lost with the exception: standard error still gets something that names
  // the number.
  EXPECT_NE(err.find("1325"), std::string::npos) << err;
}

}  // namespace
}  // namespace kxv::wser
