// The pure rules of updates: whether they are offered, the channel, the version
// line, version order, the appcast format and the schedule.

#include "Settings/UpdateChannel.h"
#include "Settings/UpdaterDelegate.h"
#include "Settings/VersionLine.h"

#include <QJsonArray>
#include <QUrl>
#include <Storage/UserDefaults.h>
#include <Updates/Appcast.h>
#include <Updates/BundleVersion.h>
#include <Updates/UpdateSchedule.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velto;
using namespace std::chrono_literals;
using platform::Appcast::parse;

namespace {

// Builds a minimal info dictionary whose feed entry can hold any JSON value, so the tests can try
// text, numbers, booleans and arrays.
QJsonObject infoWithFeed(const QJsonValue& feed) {
    return {{"CFBundleIdentifier", "org.velto.velto"}, {"SUFeedURL", feed}};
}

// Wraps item markup in an RSS channel that declares the namespace whose version elements and
// attributes the parser reads.
QByteArray feed(const QByteArray& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:velto="https://velto.org/xml/appcast"><channel><title>velto</title>)" +
           items + "</channel></rss>";
}

// The fields are title, version, short version, link and enclosure, so only the version and the
// two addresses are set here.
platform::AppcastItem item(const QString& version, const QString& page = {},
                           const QString& enclosure = {}) {
    return {QString(), version, QString(), QUrl(page), QUrl(enclosure)};
}

} // namespace

TEST(UpdateChannel, OffersUpdatesOnlyForANonEmptyTextFeedOutsideTheSmokeTest) {
    EXPECT_TRUE(UpdateChannel::isEnabled(infoWithFeed("https://velto.org/appcast.xml"), false));

    // A missing dictionary, an empty one or one without the feed key all turn updates off.
    EXPECT_FALSE(UpdateChannel::isEnabled(std::nullopt, false));
    EXPECT_FALSE(UpdateChannel::isEnabled(QJsonObject(), false));
    EXPECT_FALSE(UpdateChannel::isEnabled(QJsonObject{{"CFBundleVersion", "27"}}, false))
        << "no SUFeedURL";
    // The feed must be non-empty text: an empty string, a number, a boolean or an array holding a
    // valid address all count as no feed.
    EXPECT_FALSE(UpdateChannel::isEnabled(infoWithFeed(""), false));
    EXPECT_FALSE(UpdateChannel::isEnabled(infoWithFeed(1), false));
    EXPECT_FALSE(UpdateChannel::isEnabled(infoWithFeed(true), false));
    EXPECT_FALSE(
        UpdateChannel::isEnabled(infoWithFeed(QJsonArray{"https://velto.org/appcast.xml"}), false));
    // The second argument turns updates off in the smoke test even when the feed is valid.
    EXPECT_FALSE(UpdateChannel::isEnabled(infoWithFeed("https://velto.org/appcast.xml"), true))
        << "smoke test";
}

TEST(UpdateChannel, OnlyTheExactTextBetaSelectsTheBetaFeed) {
    platform::UserDefaults defaults(QStringLiteral("org.velto.velto"));
    EXPECT_EQ(UpdateChannel::feedURLOverride(defaults), std::nullopt) << "no key: the release feed";

    // Only the exact lower-case text beta gives the beta feed; nothing else moves off the release
    // feed.
    defaults.setValue(QStringLiteral("updateChannel"), QStringLiteral("beta"));
    EXPECT_EQ(UpdateChannel::feedURLOverride(defaults),
              QStringLiteral("https://velto.org/beta/appcast.xml"));

    // Case, spaces on either side, other words, empty text and non-text values all fall back to
    // the release feed.
    for (const QJsonValue& other :
         {QJsonValue("Beta"), QJsonValue(" beta"), QJsonValue("beta "), QJsonValue("release"),
          QJsonValue(""), QJsonValue(true), QJsonValue(1)}) {
        defaults.setValue(QStringLiteral("updateChannel"), other);
        EXPECT_EQ(UpdateChannel::feedURLOverride(defaults), std::nullopt)
            << other.toVariant().toString().toStdString();
    }

    const QUrl beta(UpdateChannel::betaFeedURL());
    EXPECT_EQ(beta.scheme(), QStringLiteral("https"));
    EXPECT_EQ(beta.path(), QStringLiteral("/beta/appcast.xml"));
}

// The updater's value does not matter here; the delegate's answer changes as soon as the defaults
// change, without building a new delegate.
TEST(UpdateChannel, TheDelegateReadsTheChannelAfreshOnEveryCall) {
    platform::UserDefaults defaults(QStringLiteral("org.velto.velto"));
    UpdaterDelegate delegate(defaults);
    struct : platform::Updater {
        bool canCheckForUpdates() const override { return true; }
        bool automaticallyChecksForUpdates() const override { return false; }
        void setAutomaticallyChecksForUpdates(bool) override {}
        void checkForUpdates() override {}
    } updater;
    EXPECT_EQ(delegate.feedURLString(updater), std::nullopt);
    defaults.setValue(QStringLiteral("updateChannel"), QStringLiteral("beta"));
    EXPECT_EQ(delegate.feedURLString(updater), UpdateChannel::betaFeedURL());
}

TEST(VersionLine, ShowsQuestionMarksForWhatIsMissingOrNotText) {
    const QJsonObject info{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "27"}};
    // The short version goes first and the build number in brackets.
    EXPECT_EQ(VersionLine::text(info), QStringLiteral("Version 1.4 (27)"));
    EXPECT_EQ(VersionLine::text(std::nullopt), QStringLiteral("Version ? (?)"));
    EXPECT_EQ(VersionLine::text(QJsonObject()), QStringLiteral("Version ? (?)"));
    // A non-text entry is shown as a question mark even when its number is plain; each entry is
    // judged on its own.
    EXPECT_EQ(VersionLine::text(
                  QJsonObject{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", 27}}),
              QStringLiteral("Version 1.4 (?)"));
    EXPECT_EQ(VersionLine::text(QJsonObject{{"CFBundleVersion", "27"}}),
              QStringLiteral("Version ? (27)"));
    // Values are put in literally: a value that looks like a placeholder must not be replaced by
    // the other value.
    EXPECT_EQ(VersionLine::text(
                  QJsonObject{{"CFBundleShortVersionString", "%2"}, {"CFBundleVersion", "%1"}}),
              QStringLiteral("Version %2 (%1)"))
        << "values are not format strings";
}

TEST(BundleVersion, OrdersNumbersByValueAndPreReleasesBeforeReleases) {
    struct Case {
        const char* older;
        const char* newer;
    };
    // Each pair is checked both ways: numbers compare by value, so 1.10 is newer than 1.9, and a
    // letter part such as b1, a9 or -rc1 sorts before the plain release; the last pair is longer
    // than any 64-bit integer.
    for (const Case& c :
         {Case{"1.9", "1.10"}, Case{"27", "100"}, Case{"1.0b1", "1.0"}, Case{"1.0b1", "1.0b2"},
          Case{"1.0a9", "1.0b1"}, Case{"1.0b1", "1.0.1"}, Case{"1.0-rc1", "1.0"},
          Case{"1.0", "1.0.1"}, Case{"99999999999999999999999", "100000000000000000000000"}}) {
        EXPECT_LT(platform::BundleVersion::compare(QString::fromLatin1(c.older),
                                                   QString::fromLatin1(c.newer)),
                  0)
            << c.older << " < " << c.newer;
        EXPECT_GT(platform::BundleVersion::compare(QString::fromLatin1(c.newer),
                                                   QString::fromLatin1(c.older)),
                  0)
            << c.newer << " > " << c.older;
    }
    // Missing trailing zeros, leading zeros and the choice between a dot and a hyphen all compare
    // as equal.
    for (const auto& [a, b] : {std::pair{"1.0", "1.0.0"}, std::pair{"010", "10"},
                               std::pair{"1.2", "1-2"}, std::pair{"27", "27"}})
        EXPECT_EQ(platform::BundleVersion::compare(QString::fromLatin1(a), QString::fromLatin1(b)),
                  0)
            << a << " = " << b;

    // Text that is empty or holds only spaces and separators is not a usable version.
    EXPECT_FALSE(platform::BundleVersion::isUsable(u""));
    EXPECT_FALSE(platform::BundleVersion::isUsable(u" .-"));
    EXPECT_TRUE(platform::BundleVersion::isUsable(u"27"));
}

TEST(Appcast, ReadsEveryItemWithItsVersionsAndAddresses) {
    // The version is read from the namespaced element or from the enclosure attribute, trimmed,
    // and the element wins when both are present; a plain version element without the namespace
    // does not count.
    const auto items = parse(feed(R"(
<item><title>velto 1.5</title><link>https://velto.org/download/1.5</link>
  <velto:version>30</velto:version><velto:shortVersion>1.5</velto:shortVersion>
  <enclosure url="https://velto.org/velto-1.5.tar.gz" length="1" type="application/gzip"/></item>
<item><title>from the enclosure</title>
  <enclosure url="https://velto.org/velto-1.4.tar.gz" velto:version=" 27 " velto:shortVersion="1.4"/></item>
<item><title>the element wins</title><velto:version>26</velto:version>
  <enclosure url="https://velto.org/x" velto:version="99"/></item>
<item><title>no version at all</title><version>31</version><enclosure url="https://velto.org/y"/></item>)"));
    ASSERT_TRUE(items) << items.error().toStdString();
    // Of four items three remain, in feed order, because the last one has no namespaced version.
    ASSERT_EQ(items->size(), 3u) << "an item without a version in our namespace is left out";
    EXPECT_EQ(items->at(0), (platform::AppcastItem{"velto 1.5", "30", "1.5",
                                                   QUrl("https://velto.org/download/1.5"),
                                                   QUrl("https://velto.org/velto-1.5.tar.gz")}));
    EXPECT_EQ(items->at(1).version, QStringLiteral("27"));
    EXPECT_EQ(items->at(1).shortVersion, QStringLiteral("1.4"));
    EXPECT_EQ(items->at(2).version, QStringLiteral("26"));

    // An empty channel parses to an empty list, not to an error.
    const auto empty = parse(feed(""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty()) << "a channel without items is a valid feed";
}

TEST(Appcast, RefusesWhatIsNotAFeedWithAReason) {
    const QByteArray billionLaughs = R"(<?xml version="1.0"?>
<!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<rss version="2.0"><channel><item><title>&b;</title></item></channel></rss>)";
    // Refused inputs: empty data, non-XML, a truncated document, a document type with nested
    // entities, the wrong root, an rss root with no channel, and content after the root; each must
    // give a non-empty reason.
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("not xml at all"), QByteArray("<rss><channel><item>"),
          billionLaughs, QByteArray("<feed><channel/></feed>"),
          QByteArray("<rss version=\"2.0\"/>"), feed("") + "<trailing/>"}) {
        const auto items = parse(bad);
        EXPECT_FALSE(items) << bad.left(40).toStdString();
        EXPECT_FALSE(items.error().isEmpty());
    }
}

TEST(Appcast, RefusesAFeedLargerThanTheCapUnread) {
    QByteArray padded = feed("<item><velto:version>2</velto:version></item>");
    // The comment goes in before the channel end and its body length leaves room for the seven
    // characters of its own delimiters, so the whole feed comes to exactly kMaxBytes.
    padded.insert(padded.indexOf("</channel>"),
                  "<!--" + QByteArray(platform::Appcast::kMaxBytes - padded.size() - 7, 'x') +
                      "-->");
    ASSERT_EQ(padded.size(), platform::Appcast::kMaxBytes);
    EXPECT_TRUE(parse(padded)) << "exactly at the cap is fine";
    // One byte past the cap is refused, with a reason that says the feed is larger.
    padded.append(' ');
    const auto tooLarge = parse(padded);
    ASSERT_FALSE(tooLarge);
    EXPECT_TRUE(tooLarge.error().contains(QLatin1String("larger")))
        << tooLarge.error().toStdString();
}

TEST(Appcast, OffersTheNewestItemOnlyWhenItIsNewerThanTheRunningBuild) {
    // The newest version is picked, not the first one, and a duplicate of the newest does no harm.
    const std::vector<platform::AppcastItem> items{item("28"), item("30"), item("29"), item("30")};
    EXPECT_EQ(platform::Appcast::update(items, QStringLiteral("27"))->version, QStringLiteral("30"))
        << "the newest, not the first";
    // When the running build is equal to or newer than the newest item, nothing is offered; an
    // empty list offers nothing too.
    EXPECT_EQ(platform::Appcast::update(items, QStringLiteral("30")), std::nullopt)
        << "the same version";
    EXPECT_EQ(platform::Appcast::update(items, QStringLiteral("31")), std::nullopt)
        << "an older feed";
    EXPECT_EQ(platform::Appcast::update({}, QStringLiteral("1")), std::nullopt);
}

TEST(Appcast, OpensOnlyHttpsDownloadPages) {
    using platform::Appcast::downloadPage;
    // An https link is preferred to the enclosure.
    EXPECT_EQ(downloadPage(item("2", "https://velto.org/page", "https://velto.org/file")),
              QUrl("https://velto.org/page"));
    // A plain http link is passed over and the https enclosure is used in its place.
    EXPECT_EQ(downloadPage(item("2", "http://velto.org/page", "https://velto.org/file")),
              QUrl("https://velto.org/file"));
    // Non-https schemes in either field and an https address without a host give no page; so does
    // an item with neither address.
    EXPECT_EQ(downloadPage(item("2", "file:///etc/passwd", "javascript:alert(1)")), std::nullopt);
    EXPECT_EQ(downloadPage(item("2", "https:///nohost")), std::nullopt);
    EXPECT_EQ(downloadPage(item("2")), std::nullopt);
}

TEST(UpdateSchedule, WaitsForWhatIsLeftOfTheIntervalWithinItsBounds) {
    using platform::UpdateSchedule::delayUntilNextCheck;
    constexpr double now = 1'700'000'000.0;
    const auto day = std::chrono::milliseconds(24h);
    const auto minute = std::chrono::milliseconds(1min);
    // With a 24 hour interval, a check an hour ago leaves 23 hours, while no earlier check or an
    // overdue one waits only the minimum.
    EXPECT_EQ(delayUntilNextCheck(std::nullopt, now, day, minute), minute) << "never checked";
    EXPECT_EQ(delayUntilNextCheck(now - 3600, now, day, minute), std::chrono::milliseconds(23h));
    EXPECT_EQ(delayUntilNextCheck(now - 25 * 3600, now, day, minute), minute) << "overdue";
    // A last check in the future, as after the clock was set back, waits one full interval rather
    // than longer.
    EXPECT_EQ(delayUntilNextCheck(now + 30 * 24 * 3600, now, day, minute), day)
        << "the clock went back";
    // Values that are not a number or are extreme are treated like the cases above: NaN and the
    // lowest double wait the minimum, the highest double waits the interval.
    EXPECT_EQ(delayUntilNextCheck(std::numeric_limits<double>::quiet_NaN(), now, day, minute),
              minute);
    EXPECT_EQ(delayUntilNextCheck(-std::numeric_limits<double>::max(), now, day, minute), minute);
    EXPECT_EQ(delayUntilNextCheck(std::numeric_limits<double>::max(), now, day, minute), day);
    // Even when the minimum is 100 days, the result is cut to the largest int count of
    // milliseconds, a little under 25 days.
    EXPECT_EQ(delayUntilNextCheck(std::nullopt, now, std::chrono::hours(24 * 365),
                                  std::chrono::hours(24 * 100)),
              std::chrono::milliseconds(std::numeric_limits<int>::max()))
        << "never beyond what a timer can count";
}
