// The feedback message record: its initial state and its keyed archive, read
// back whole, with keys missing and with values of other types.
#include <gtest/gtest.h>

#include <functional>

#include "DistKit/DKFeedbackMessage.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

// A record written by hand under the message's class name, with only the keys a case gives.
class HandWrittenMessage : public NSObject, public NSCoding {
public:
    // Supplies the body of encodeWithCoder, so it must be set before the record is archived:
    // calling an empty std::function throws std::bad_function_call.
    std::function<void(NSCoder&)> write;
    void encodeWithCoder(NSCoder& coder) const override { write(coder); }
    // The archive stores this name as the record's class, which is why decoding yields a real
    // DKFeedbackMessage built from whatever keys write chose, not a HandWrittenMessage.
    std::string className() const override { return "DKFeedbackMessage"; }
};

// Archives root, decodes it again and casts the result, so a HandWrittenMessage goes in and a
// DKFeedbackMessage comes out. Registration comes first because the unarchiver has to find the
// class by its archived name. The data check is an EXPECT because a gtest ASSERT cannot be used in
// a function that returns a value; callers therefore assert the returned pointer before using it.
std::shared_ptr<DKFeedbackMessage> roundTrip(const id& root) {
    DKFeedbackMessage::registerForUnarchiving();
    std::shared_ptr<NSError> error;
    const auto data = NSKeyedArchiver::archivedDataWithRootObject(root, &error);
    EXPECT_TRUE(data) << (error ? error->localizedDescription()->text() : "");
    return as<DKFeedbackMessage>(NSKeyedUnarchiver::unarchiveObjectWithData(data, &error));
}

}  // namespace

TEST(DKFeedbackMessageTest, NewMessageIsPendingUnconfirmedAndDatedNow) {
    // Read before the message is made, so that its date must fall between two clock readings. Both
    // bounds are inclusive, so the test also holds when the clock does not move between them.
    const double before = NSDate::date()->timeIntervalSinceReferenceDate();
    const auto message = DKFeedbackMessage::message();
    ASSERT_TRUE(message->date());
    EXPECT_GE(message->date()->timeIntervalSinceReferenceDate(), before);
    EXPECT_LE(message->date()->timeIntervalSinceReferenceDate(), NSDate::date()->timeIntervalSinceReferenceDate());
    EXPECT_EQ(message->identifier(), 0);
    EXPECT_EQ(message->status(), DKFeedbackMessageStatusSendPending);
    EXPECT_FALSE(message->userMessage());
    EXPECT_FALSE(message->text());
    EXPECT_FALSE(message->userID());
    EXPECT_FALSE(message->name());
    EXPECT_FALSE(message->email());
    EXPECT_FALSE(message->token());
}

// Every field survives the archive, empty texts stay empty (not nil), nil stays nil, and a
// message inside an array (as the thread file keeps them) comes back as a message.
TEST(DKFeedbackMessageTest, ArchiveRoundTripKeepsEveryField) {
    const auto message = DKFeedbackMessage::message();
    message->setText("Crash on \"check in\" \xE2\x9C\x88");
    message->setUserID("");
    message->setName("Ana");
    message->setEmail("ana@example.com");
    // The half second shows a loss of fractions, and .5 has an exact binary form, so the decoded
    // double can be compared with EXPECT_EQ.
    message->setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(421000000.5));
    // Larger than 32 bits can hold: cut to 32 bits it would come back as 410065408.
    message->setIdentifier(9000000000LL);
    message->setToken("0123456789abcdef0123456789abcdef");
    message->setStatus(DKFeedbackMessageStatusArchived);
    message->setUserMessage(true);

    const auto back = roundTrip(message);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), message->text());
    // Compared as an optional holding an empty string, since a nil user id would not equal it.
    EXPECT_EQ(back->userID(), std::optional<std::string>(""));
    EXPECT_EQ(back->name(), "Ana");
    EXPECT_EQ(back->email(), "ana@example.com");
    ASSERT_TRUE(back->date());
    EXPECT_EQ(back->date()->timeIntervalSinceReferenceDate(), 421000000.5);
    EXPECT_EQ(back->identifier(), 9000000000LL);
    EXPECT_EQ(back->token(), message->token());
    EXPECT_EQ(back->status(), DKFeedbackMessageStatusArchived);
    EXPECT_TRUE(back->userMessage());

    const auto bare = roundTrip(DKFeedbackMessage::message());
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->text());
    EXPECT_FALSE(bare->token());
    EXPECT_FALSE(bare->userMessage());

    // The array is archived directly instead of through roundTrip, so this step registers the
    // class for itself.
    DKFeedbackMessage::registerForUnarchiving();
    const auto data = NSKeyedArchiver::archivedDataWithRootObject(NSArray::arrayWithObjects({message, bare}));
    const auto array = as<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 2u);
    EXPECT_EQ(as<DKFeedbackMessage>(array->objectAtIndex(0))->name(), "Ana");
}

// Keys missing from an older or damaged record decode as nil, 0 and NO; values of another type
// count as missing instead of failing the whole archive.
TEST(DKFeedbackMessageTest, MissingAndMistypedValuesDecodeAsDefaults) {
    // One damaged record: write puts its keys into the archive, check inspects the message decoded
    // from them.
    struct Case {
        const char* what;
        std::function<void(NSCoder&)> write;
        std::function<void(const DKFeedbackMessage&)> check;
    };
    const Case cases[] = {
        {"no keys at all", [](NSCoder&) {},
         [](const DKFeedbackMessage& m) {
             EXPECT_FALSE(m.text());
             // A decoded message without a date stays undated, whereas a newly made one is stamped
             // with the current time.
             EXPECT_FALSE(m.date());
             EXPECT_EQ(m.identifier(), 0);
             // 0 is also the pending status, so a record that lost its status reads as a message
             // still to be sent.
             EXPECT_EQ(m.status(), 0);
             EXPECT_FALSE(m.userMessage());
             EXPECT_FALSE(m.token());
         }},
        {"no token: can never match an answer",
         [](NSCoder& c) {
             c.encodeObject(NSString::stringWithText("hi"), "text");
             // Written as a bare number to pin the stored value: if SendInProgress were
             // renumbered, existing archives would change meaning and this case would fail.
             c.encodeInteger(2, "status");
             c.encodeBool(true, "userMessage");
         },
         [](const DKFeedbackMessage& m) {
             EXPECT_EQ(m.text(), "hi");
             EXPECT_EQ(m.status(), DKFeedbackMessageStatusSendInProgress);
             EXPECT_TRUE(m.userMessage());
             EXPECT_FALSE(m.token());
         }},
        {"objects of other types",
         [](NSCoder& c) {
             c.encodeObject(NSNumber::numberWithInt(5), "text");
             c.encodeObject(NSString::stringWithText("yesterday"), "date");
             // Text is not parsed into a number, so the identifier below is 0 and not 17.
             c.encodeObject(NSString::stringWithText("17"), "id");
             c.encodeObject(NSArray::array(), "token");
             // The one value of the right type, which shows that the mistyped ones beside it do
             // not stop the rest from decoding.
             c.encodeObject(NSString::stringWithText("Ana"), "name");
         },
         [](const DKFeedbackMessage& m) {
             EXPECT_FALSE(m.text());
             EXPECT_FALSE(m.date());
             EXPECT_EQ(m.identifier(), 0);
             EXPECT_FALSE(m.token());
             EXPECT_EQ(m.name(), "Ana");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = std::make_shared<HandWrittenMessage>();
        record->write = c.write;
        const auto message = roundTrip(record);
        // Ends the whole test on a null result, since check dereferences the message; the
        // remaining cases are then not run.
        ASSERT_TRUE(message);
        c.check(*message);
    }
}
