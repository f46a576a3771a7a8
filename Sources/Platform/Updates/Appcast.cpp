/*
 * Turns the update feed's bytes into release items, then picks the newest, decides whether it is
 * newer than the running build, and chooses an address to open. parse refuses oversized input and
 * document type declarations, requires an unnamespaced rss root, and reads only the first channel.
 * Inside it, readItem collects each item's fields, and items without a usable version are dropped.
 * newestItem and update order items with BundleVersion::compare. downloadPage returns only https
 * addresses that have a host.
 */
#include "Updates/Appcast.h"

#include "Updates/BundleVersion.h"

#include <QXmlStreamReader>

namespace velto::platform::Appcast {

namespace {

// Matches the namespace URI exactly, so whatever prefix the feed binds to it does not matter.
bool isOurs(QStringView namespaceUri) {
    return namespaceUri == QLatin1String(kNamespace);
}

// SkipChildElements drops the text of nested elements instead of failing, and leaves the reader on
// the element's end.
QString trimmedText(QXmlStreamReader& reader) {
    return reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
}

QString ourAttribute(const QXmlStreamAttributes& attributes, QLatin1String name) {
    return attributes.value(QLatin1String(kNamespace), name).toString().trimmed();
}

// Reads one <item>, the reader standing on its start element; returns on its end element.
AppcastItem readItem(QXmlStreamReader& reader) {
    AppcastItem item;
    QString enclosureVersion;
    QString enclosureShortVersion;
    // This returns false at the item's own end element. Each branch below must consume its element
    // whole, by reading its text or skipping it, or the next call would descend into it.
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (reader.namespaceUri().isEmpty() && name == u"title") {
            item.title = trimmedText(reader);
        } else if (reader.namespaceUri().isEmpty() && name == u"link") {
            // In strict mode a malformed address gives an invalid QUrl, which downloadPage later
            // refuses.
            item.pageURL = QUrl(trimmedText(reader), QUrl::StrictMode);
        } else if (reader.namespaceUri().isEmpty() && name == u"enclosure") {
            const QXmlStreamAttributes attributes = reader.attributes();
            item.enclosureURL =
                QUrl(attributes.value(QLatin1String("url")).toString().trimmed(), QUrl::StrictMode);
            enclosureVersion = ourAttribute(attributes, QLatin1String("version"));
            enclosureShortVersion = ourAttribute(attributes, QLatin1String("shortVersion"));
            reader.skipCurrentElement();
        } else if (isOurs(reader.namespaceUri()) && name == u"version") {
            item.version = trimmedText(reader);
        } else if (isOurs(reader.namespaceUri()) && name == u"shortVersion") {
            item.shortVersion = trimmedText(reader);
        } else {
            reader.skipCurrentElement();
        }
    }
    // The enclosure attributes fill in only what the elements left empty: an element of 30 and an
    // attribute of 29 give 30.
    if (item.version.isEmpty())
        item.version = enclosureVersion;
    if (item.shortVersion.isEmpty())
        item.shortVersion = enclosureShortVersion;
    return item;
}

bool isHttpsWithHost(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

Result<std::vector<AppcastItem>> parse(QByteArrayView bytes) {
    using Failure = Result<std::vector<AppcastItem>>;
    if (bytes.size() > kMaxBytes)
        return Failure::failure(
            QStringLiteral("The update feed is larger than %1 bytes.").arg(kMaxBytes));

    // The bytes are read in place, not copied; they outlive the reader because it lives only in
    // this call.
    QXmlStreamReader reader(QByteArray::fromRawData(bytes.data(), bytes.size()));
    std::vector<AppcastItem> items;
    bool sawChannel = false;
    // Walk to the first element, refusing document type declarations: a feed
    // has no use for them, and they are how entity expansion attacks begin.
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
        if (reader.tokenType() == QXmlStreamReader::DTD)
            return Failure::failure(
                QStringLiteral("The update feed carries a document type declaration."));
    }
    // Input without any element falls through to the checks below, and sawChannel stays false, so
    // it still fails.
    if (reader.tokenType() == QXmlStreamReader::StartElement) {
        if (reader.name() != u"rss" || !reader.namespaceUri().isEmpty())
            return Failure::failure(QStringLiteral("The update feed is not an RSS document."));
        while (reader.readNextStartElement()) {
            // Only the first unnamespaced channel is read; any later channel and every other
            // element are skipped.
            if (reader.name() != u"channel" || !reader.namespaceUri().isEmpty() || sawChannel) {
                reader.skipCurrentElement();
                continue;
            }
            sawChannel = true;
            while (reader.readNextStartElement()) {
                if (reader.name() == u"item" && reader.namespaceUri().isEmpty()) {
                    AppcastItem item = readItem(reader);
                    // An item whose version has no digit or letter at all, such as an empty or
                    // missing one, is left out here.
                    if (BundleVersion::isUsable(item.version))
                        items.push_back(std::move(item));
                } else {
                    reader.skipCurrentElement();
                }
            }
        }
        // Whatever follows the document element must still be well-formed.
        while (!reader.atEnd())
            reader.readNext();
    }
    // This also covers faults inside skipped elements, since skipping reads through them.
    if (reader.hasError())
        return Failure::failure(
            QStringLiteral("The update feed is not well-formed XML (line %1: %2).")
                .arg(reader.lineNumber())
                .arg(reader.errorString()));
    if (!sawChannel)
        return Failure::failure(QStringLiteral("The update feed has no RSS channel."));
    return items;
}

std::optional<AppcastItem> newestItem(const std::vector<AppcastItem>& items) {
    const AppcastItem* newest = nullptr;
    for (const AppcastItem& item : items)
        if (!newest || BundleVersion::compare(item.version, newest->version) > 0)
            newest = &item;
    if (!newest)
        return std::nullopt;
    return *newest;
}

std::optional<AppcastItem> update(const std::vector<AppcastItem>& items,
                                  const QString& currentVersion) {
    std::optional<AppcastItem> newest = newestItem(items);
    // A newest item equal to the current version is no update: current 30 and newest 30 give
    // nothing, newest 31 gives the item.
    if (newest && BundleVersion::compare(newest->version, currentVersion) > 0)
        return newest;
    return std::nullopt;
}

std::optional<QUrl> downloadPage(const AppcastItem& item) {
    // The page is preferred. A plain http link falls through to the enclosure, and then to
    // nothing.
    if (isHttpsWithHost(item.pageURL))
        return item.pageURL;
    if (isHttpsWithHost(item.enclosureURL))
        return item.enclosureURL;
    return std::nullopt;
}

} // namespace velto::platform::Appcast
