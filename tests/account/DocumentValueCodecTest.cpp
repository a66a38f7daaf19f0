/*
 * Checks how service values, timestamps, field paths and writes are converted and validated, with
 * plain function calls and no store or server. Decoding input comes from outside, so malformed
 * text must give an empty result. Encoding input comes from callers, so an unsupported value must
 * give an error. Several cases also convert a value to text and back, which ties the two
 * directions together.
 */
#include "account/cloud/DocumentValueCodec.h"
#include "account/cloud/DocumentPath.h"
#include "account/cloud/DocumentWrite.h"
#include "account/cloud/Timestamp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>

#include <gtest/gtest.h>

using namespace cloud;

namespace {

// Text that does not parse becomes an empty object, which the codec refuses just like {}. A
// refusal case therefore has to be well-formed JSON to test what it is meant to.
std::optional<QVariant> decodeText(const QByteArray& json)
{
    return DocumentValueCodec::decode(QJsonDocument::fromJson(json).object());
}

TEST(Timestamps, ParseTheServiceFormsAndRefuseTheRest)
{
    struct Case {
        const char* text;
        std::optional<Timestamp> expected;
    };
    // With an offset of +02:00, 00:13:20 on the 15th is 22:13:20 UTC on the 14th. Before 1970 the
    // seconds round down and the nanoseconds stay positive, so one millisecond before the epoch is
    // -1 s plus 999000000 ns. Ten fraction digits are too many for nanoseconds.
    const Case cases[] = {
        { "2023-11-14T22:13:20Z", Timestamp(1700000000, 0) },
        { "2023-11-14T22:13:20.5Z", Timestamp(1700000000, 500000000) },
        { "2023-11-14T22:13:20.123456789Z", Timestamp(1700000000, 123456789) },
        { "2023-11-15T00:13:20+02:00", Timestamp(1700000000, 0) },
        { "1969-12-31T23:59:59.999Z", Timestamp(-1, 999000000) },
        { "2023-02-30T00:00:00Z", std::nullopt },
        { "2023-11-14 22:13:20Z", std::nullopt },
        { "2023-11-14T22:13:20", std::nullopt },
        { "2023-11-14T22:13:20.1234567891Z", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Timestamp::fromRfc3339(QString::fromLatin1(c.text)), c.expected) << c.text;
        if (c.expected) {
            EXPECT_EQ(Timestamp::fromRfc3339(c.expected->toRfc3339()), c.expected) << c.text;
        }
    }
    // Plain integer division of -1 ms would give second 0, so the conversion has to round down.
    EXPECT_EQ(Timestamp::fromDateTime(QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC)), Timestamp(-1, 999000000));
}

TEST(DocumentValues, MalformedValuesAreRefusedWithoutCrashing)
{
    // One bad element spoils its whole list, and a value must name exactly one type, so both two
    // types and none are refused.
    for (const char* json : {
             R"({"integerValue":"1.5"})",
             R"({"integerValue":true})",
             R"({"stringValue":1})",
             R"({"booleanValue":"true"})",
             R"({"timestampValue":"soon"})",
             R"({"bytesValue":"***"})",
             R"({"arrayValue":{"values":[{"stringValue":"a"},{"nope":1}]}})",
             R"({"arrayValue":{"values":{}}})",
             R"({"mapValue":{"fields":[]}})",
             R"({"stringValue":"a","integerValue":"1"})",
             R"({})",
         }) {
        EXPECT_FALSE(decodeText(json)) << json;
    }
    // Nesting far beyond any real document is refused, not followed.
    QByteArray deep = R"({"stringValue":"x"})";
    // Each round adds three JSON levels, so 200 rounds nest about 600 deep.
    for (int i = 0; i < 200; ++i)
        deep = R"({"arrayValue":{"values":[)" + deep + "]}}";
    EXPECT_FALSE(DocumentValueCodec::decode(QJsonDocument::fromJson(deep).object()));

    // A missing values or fields key means empty, unlike a key of the wrong type above.
    EXPECT_EQ(decodeText(R"({"arrayValue":{}})")->toList(), QVariantList());
    EXPECT_EQ(decodeText(R"({"mapValue":{}})")->toMap(), QVariantMap());
    // The smallest qint64 has no positive counterpart, so parsing the digits first and negating
    // afterwards would overflow.
    EXPECT_EQ(
        decodeText(R"({"integerValue":"-9223372036854775808"})")->toLongLong(), std::numeric_limits<qint64>::min());
}

TEST(DocumentValues, UnsupportedValuesAreInvalidArguments)
{
    EXPECT_EQ(DocumentValueCodec::encode(QVariant()).error().code(), CloudError::InvalidArgument);
    EXPECT_EQ(DocumentValueCodec::encode(QVariant(QPoint(1, 2))).ok(), false);
    // Integers are stored as signed 64-bit, which cannot hold this value.
    EXPECT_FALSE(DocumentValueCodec::encode(QVariant(std::numeric_limits<quint64>::max())));
    EXPECT_FALSE(DocumentValueCodec::encode(QVariantList { QVariantList { 1 } })); // no list directly in a list
    // Building the write already fails for an empty field name, an empty path segment or a marker
    // inside a list.
    EXPECT_FALSE(DocumentWrite::set("users/u", { { "", 1 } }, true));
    EXPECT_FALSE(DocumentWrite::update("users/u", { { "a..b", 1 } }));
    EXPECT_FALSE(DocumentWrite::set("users/u", { { "l", QVariantList { FieldValue::serverTimestamp() } } }, false));
}

TEST(DocumentValues, FieldPathsRoundTripThroughTheirTextForm)
{
    const QList<QStringList> paths { { "simple" }, { "a", "b_2" }, { "has.dot" }, { "back`tick", "back\\slash" },
        { "9lives" } };
    for (const QStringList& path : paths) {
        const QString text = DocumentPath::encodeFieldPath(path);
        EXPECT_EQ(DocumentPath::decodeFieldPath(text), path) << text.toStdString();
    }
    // Quoting keeps the dot in has.dot part of the name, so the one before x is the only
    // separator.
    EXPECT_EQ(DocumentPath::encodeFieldPath({ "has.dot", "x" }), QStringLiteral("`has.dot`.x"));
    for (const char* bad : { "", "a.", ".a", "`open", "a`b`" })
        EXPECT_FALSE(DocumentPath::decodeFieldPath(QString::fromLatin1(bad))) << bad;
}

} // namespace
