/*
 * Tests the chat message records: the factory chooses a subclass from "msgType", and toText writes
 * it back in a fixed key order. In that order "type" and "data" come first, absent fields are
 * written as null and unknown keys are dropped. The json helpers are also checked: they refuse
 * over-deep nesting before parsing and accept only objects. Failures throw either
 * MessageException, for an unknown or missing kind, or MessageTypeError, for a field of the wrong
 * JSON type.
 */
#include "model/message_content_info.h"
#include "model/message_dir_info.h"
#include "model/message_file_info.h"
#include "model/model_factory.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// Parses the text, then lets the factory build the subclass named by "msgType". The caller owns
// the result, and bad input throws rather than returning null.
std::unique_ptr<MessageBaseInfo> decode(const std::string& text)
{
    return MessageInfoFactory::fromJson(Json::parse(text));
}

std::string encode(const MessageBaseInfo& info)
{
    return info.toText().toStdString();
}

// Every text the clients send comes back byte for byte after a decode.
class WireExamples : public ::testing::TestWithParam<std::string> {};

// Passes only if key order, null placement and number forms (for example fullSize 0 stays "0")
// survive the decode.
TEST_P(WireExamples, RoundTripByteForByte)
{
    EXPECT_EQ(encode(*decode(GetParam())), GetParam());
}

// "dirPart" rows carry either one entry, with path and size, or the end marker, which has stat
// "complete" and nulls for path and size.
INSTANTIATE_TEST_SUITE_P(
    Records, WireExamples,
    ::testing::Values(
        R"({"type":null,"data":null,"msgType":"text","content":"你好"})",
        R"({"type":null,"data":null,"msgType":"file","fileName":"a.png","filePath":"/Users/me/a.png","fileSize":"12.0K","url":"http://192.168.1.20:8001 http://10.8.0.3:8001"})",
        R"({"type":null,"data":null,"msgType":"dir","dirName":"photos","fullSize":0,"canDownload":false,"urlPrifix":"http://192.168.1.20:8001"})",
        R"({"type":null,"data":null,"msgType":"dirPart","path":"/home/me/photos/2021/","stat":null,"partOf":"photos","size":0})",
        R"({"type":null,"data":null,"msgType":"dirPart","path":"/home/me/photos/2021/b.jpg","stat":null,"partOf":"photos","size":40213})",
        R"({"type":null,"data":null,"msgType":"dirPart","path":null,"stat":"complete","partOf":"photos","size":null})",
        R"({"type":null,"data":null,"msgType":"qr","content":"http://192.168.1.20:7000"})",
        R"({"type":null,"data":null,"msgType":"tip","content":"以上是历史消息"})"));

TEST(MessageRecords, BuiltRecordsWriteTheWireForm)
{
    MessageFileInfo file;
    file.fileName = "a.png";
    file.filePath = "/Users/me/a.png";
    file.fileSize = "12.0K";
    file.url = "http://192.168.1.20:8001 http://10.8.0.3:8001";
    EXPECT_EQ(
        encode(file),
        R"({"type":null,"data":null,"msgType":"file","fileName":"a.png","filePath":"/Users/me/a.png","fileSize":"12.0K","url":"http://192.168.1.20:8001 http://10.8.0.3:8001"})");

    MessageDirInfo dir;
    dir.dirName = "photos";
    dir.fullSize = 0;
    dir.urlPrifix = "http://192.168.1.20:8001";
    // paths never appears in the encoded text below, so it stays local to the record.
    dir.paths = {"/home/me/photos/a"};
    EXPECT_EQ(
        encode(dir),
        R"({"type":null,"data":null,"msgType":"dir","dirName":"photos","fullSize":0,"canDownload":false,"urlPrifix":"http://192.168.1.20:8001"})");

    MessageDirPartInfo end;
    end.stat = "complete";
    end.partOf = "photos";
    EXPECT_EQ(
        encode(end),
        R"({"type":null,"data":null,"msgType":"dirPart","path":null,"stat":"complete","partOf":"photos","size":null})");
    EXPECT_EQ(encode(MessageTextInfo("你好")), R"({"type":null,"data":null,"msgType":"text","content":"你好"})");
}

TEST(MessageRecords, ShortObjectsDecodeWithAbsentFields)
{
    const auto text = decode(R"({"msgType":"text","content":"hi"})");
    ASSERT_NE(dynamic_cast<MessageTextInfo*>(text.get()), nullptr);
    EXPECT_FALSE(text->type.has_value());
    EXPECT_FALSE(text->data.has_value());
    EXPECT_EQ(encode(*text), R"({"type":null,"data":null,"msgType":"text","content":"hi"})");

    const auto dirRecord = decode(R"({"msgType":"dir","dirName":"d","fullSize":0,"urlPrifix":""})");
    const auto* dir = dynamic_cast<MessageDirInfo*>(dirRecord.get());
    ASSERT_NE(dir, nullptr);
    EXPECT_FALSE(dir->canDownload);
    EXPECT_TRUE(dir->paths.isEmpty());
    EXPECT_EQ(
        encode(*dir),
        R"({"type":null,"data":null,"msgType":"dir","dirName":"d","fullSize":0,"canDownload":false,"urlPrifix":""})");

    // Unknown keys are dropped, missing ones written as null.
    const auto file = decode(R"({"msgType":"file","fileName":"a","thumbnailPath":"","url":"u"})");
    // "thumbnailPath" is discarded, and filePath and fileSize come out as null.
    EXPECT_EQ(encode(*file),
              R"({"type":null,"data":null,"msgType":"file","fileName":"a","filePath":null,"fileSize":null,"url":"u"})");

    // The server's history tip is a two-key object.
    const auto tip = decode(R"({"msgType":"tip","content":"以上是历史消息"})");
    EXPECT_NE(dynamic_cast<MessageTipInfo*>(tip.get()), nullptr);
    EXPECT_FALSE(tip->type.has_value());
}

TEST(MessageRecords, FactoryPicksEachKind)
{
    EXPECT_NE(dynamic_cast<MessageFileInfo*>(decode(R"({"msgType":"file"})").get()), nullptr);
    EXPECT_NE(dynamic_cast<MessageDirInfo*>(decode(R"({"msgType":"dir"})").get()), nullptr);
    EXPECT_NE(dynamic_cast<MessageDirPartInfo*>(decode(R"({"msgType":"dirPart"})").get()), nullptr);
    EXPECT_NE(dynamic_cast<MessageQrInfo*>(decode(R"({"msgType":"qr"})").get()), nullptr);
    // A qr record is its own type and is not a text record, even though both carry "content".
    EXPECT_EQ(dynamic_cast<MessageTextInfo*>(decode(R"({"msgType":"qr"})").get()), nullptr);
}

// Nesting is counted outside strings only, and refused past the limit before parsing.
TEST(MessageRecords, DeeplyNestedTextsAreRefusedBeforeParsing)
{
    // 100000 opening and 100000 closing brackets make 200000 bytes.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    // The limit is 64 levels: 64 pass and 65 fail. Brackets inside strings are ignored, including
    // after an escaped quote, which does not end the string.
    const struct {
        QByteArray text;
        bool within;
    } cases[] = {
        {R"({"msgType":"text","content":"[[[[{{{{"})", true},
        {QByteArray(64, '[') + QByteArray(64, ']'), true},
        {QByteArray(65, '[') + QByteArray(65, ']'), false},
        {R"({"a":")" + QByteArray(100, '[') + R"(\"["})", true},
        {deep, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::withinDepth(c.text), c.within) << c.text.left(80).constData();
    // Wrapping the deep array inside an object still gets it refused.
    EXPECT_FALSE(json::parseObject(R"({"a":)" + deep + "}"));
    // Keeps the first 120 characters and appends the total byte count, here "… (200000 bytes)".
    EXPECT_EQ(json::logPrefix(deep).size(), 120 + QStringLiteral("… (200000 bytes)").size());
}

TEST(MessageRecords, UnknownOrAbsentKindIsAMessageError)
{
    // Kinds match case-sensitively, so "Text" is unknown. A missing or null msgType, and objects
    // carrying only type/data, all end in the same fixed message.
    for (const char* text : {R"({"msgType":"Text","content":"x"})", R"({"content":"x"})", R"({"msgType":null})",
                             R"({"type":"join","data":"r1"})", R"({"type":"getHistory"})"}) {
        try {
            decode(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const MessageException& e) {
            EXPECT_STREQ(e.what(), "消息异常");
        }
    }
}

TEST(MessageRecords, WrongFieldTypesAreTypeErrors)
{
    // Sizes must be JSON integers, so "12", 12.5 and even 12.0 are refused. Booleans and numbers
    // are not interchangeable, and a numeric msgType counts as a type error, not an unknown kind.
    for (const char* text :
         {R"({"msgType":"dirPart","size":"12"})", R"({"msgType":"dirPart","size":12.5})",
          R"({"msgType":"dirPart","size":12.0})", R"({"msgType":"text","content":5})",
          R"({"msgType":"dir","canDownload":"true"})", R"({"msgType":"dir","fullSize":true})",
          R"({"msgType":"file","url":["a"]})", R"({"msgType":1})", R"({"msgType":"text","type":{}})"}) {
        EXPECT_THROW(decode(text), MessageTypeError) << text;
    }
}

TEST(MessageRecords, ParseObjectAcceptsObjectsOnly)
{
    EXPECT_TRUE(json::parseObject(R"({"a":1})").has_value());
    // Arrays, scalars, broken JSON and empty input all yield an empty optional instead of
    // throwing.
    for (const char* text : {"[1,2]", "hello", "\"x\"", "12", "null", "{broken", ""})
        EXPECT_FALSE(json::parseObject(text).has_value()) << text;
}

TEST(MessageRecords, CloneKeepsKindAndFields)
{
    MessageDirInfo dir;
    dir.dirName = "d";
    dir.paths = {"/x/a"};
    // Copies the dynamic type and every field. paths is compared on its own because encoding
    // leaves it out.
    const auto copy = dir.clone();
    const auto* same = dynamic_cast<MessageDirInfo*>(copy.get());
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->paths, QStringList{"/x/a"});
    EXPECT_EQ(encode(*copy), encode(dir));
}

} // namespace
