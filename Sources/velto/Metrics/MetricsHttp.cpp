/*
 * Parses the head of a request to the metrics endpoint and builds the replies. headSize finds
 * where the head ends in the bytes received so far, and that head is what answer checks to choose
 * a status, whether to drop the body (HEAD) and whether to keep the connection. When the head
 * outgrows the cap, overflow picks 414 or 431 instead. responseHead and errorResponse write the
 * reply, taking the phrase from reason. The helpers return string_views into their input and hold
 * no state between calls.
 */
#include "Metrics/MetricsHttp.h"

#include <algorithm>
#include <cctype>

namespace velto::MetricsHttp {
namespace {

/// The next line of @p text from @p at, without its CRLF or LF; @p at moves past it.
std::string_view nextLine(std::string_view text, std::size_t& at) {
    const std::size_t end = text.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(at, stop - at);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // When the text ends without a final LF, at stops at text.size(), so a caller looping on at <
    // size ends; otherwise at skips the LF.
    at = stop == text.size() ? stop : stop + 1;
    return line;
}

bool isToken(std::string_view text) {
    static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
    // A token is one or more visible ASCII characters (33 to 126) that are not separators, so an
    // empty method or field name fails.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c > 32 && c < 127 && kSeparators.find(c) == std::string_view::npos;
    });
}

/// The path of a request target: an origin-form target as it is, an absolute-form one
/// without its scheme and authority; without the query. Empty when malformed.
std::string_view pathOf(std::string_view target) {
    if (target.starts_with("http://") || target.starts_with("https://")) {
        const std::size_t authority = target.find("://") + 3;
        const std::size_t slash = target.find('/', authority);
        target = slash == std::string_view::npos ? "/" : target.substr(slash);
    }
    if (!target.starts_with('/')) {
        return {};
    }
    // A space, a control character or any byte outside 33..126 empties the path, and answer then
    // gives 400.
    const bool printable =
        std::all_of(target.begin(), target.end(), [](char c) { return c > 32 && c < 127; });
    if (!printable) {
        return {};
    }
    // Only the part before the first '?' is compared, so "/metrics?a=1" gives "/metrics".
    return target.substr(0, target.find('?'));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // The last non-blank always exists here because a first one was found: "  a b\t" gives "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// Whether the comma-separated options of a Connection field name @p option.
bool namesOption(std::string_view value, std::string_view option) {
    std::size_t at = 0;
    // The loop runs while at <= size so the last piece is also tested: in "keep-alive, close" the
    // second pass takes " close" and trims it to "close"; then at becomes 18 and the loop ends.
    while (at <= value.size()) {
        // min turns a missing comma into the end of the value, so the final piece runs to the end.
        const std::size_t comma = std::min(value.find(',', at), value.size());
        if (equalsIgnoringCase(trimmed(value.substr(at, comma - at)), option)) {
            return true;
        }
        at = comma + 1;
    }
    return false;
}

} // namespace

std::optional<std::size_t> headSize(std::string_view received) {
    // Empty lines ahead of the request line are skipped, as clients may send one.
    bool seenLine = false;
    std::size_t at = 0;
    while (at < received.size()) {
        const std::size_t end = received.find('\n', at);
        // The current line has not ended yet, so the head is still incomplete.
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        // A line is empty when it is a bare LF or CR LF. With "GET / HTTP/1.1\r\n\r\nrest" the
        // request line ends at index 15 and the empty line at 17, so the size is 18 and "rest" is
        // left out.
        const bool empty = end == at || (end == at + 1 && received[at] == '\r');
        at = end + 1;
        if (!empty) {
            seenLine = true;
        } else if (seenLine) {
            return at;
        }
    }
    // Everything received so far ends in full lines but no empty line has followed a non-empty one
    // yet; empty input also lands here.
    return std::nullopt;
}

Answer answer(std::string_view head) {
    std::size_t at = 0;
    std::string_view requestLine;
    // Leading empty lines are skipped as headSize skips them; a head of only empty lines leaves
    // requestLine empty, and that becomes 400.
    while (requestLine.empty() && at < head.size()) {
        requestLine = nextLine(head, at);
    }
    const std::size_t first = requestLine.find(' ');
    const std::size_t second =
        first == std::string_view::npos ? first : requestLine.find(' ', first + 1);
    // The request line needs exactly two spaces: "GET  /metrics HTTP/1.1" has a third space and
    // gets 400.
    if (second == std::string_view::npos ||
        requestLine.find(' ', second + 1) != std::string_view::npos) {
        // Defaults leave headOnly and keepAlive false, so every error answer closes the
        // connection.
        return {400};
    }
    const std::string_view method = requestLine.substr(0, first);
    const std::string_view target = requestLine.substr(first + 1, second - first - 1);
    const std::string_view version = requestLine.substr(second + 1);
    const std::string_view path = pathOf(target);
    // This checks only the shape HTTP/d.d. A well-formed version that is not supported, such as
    // "HTTP/2.0", passes here and gets 505 further down.
    const bool versionWellFormed = version.size() == 8 && version.starts_with("HTTP/") &&
                                   std::isdigit(static_cast<unsigned char>(version[5])) &&
                                   version[6] == '.' &&
                                   std::isdigit(static_cast<unsigned char>(version[7]));
    // All syntax checks, including every header field below, run before 505, 405 and 404, so a
    // malformed field outranks those statuses.
    if (!isToken(method) || path.empty() || !versionWellFormed) {
        return {400};
    }
    bool askedToClose = false;
    bool askedToKeep = false;
    bool announcesBody = false;
    while (at < head.size()) {
        const std::string_view field = nextLine(head, at);
        if (field.empty()) {
            break;
        }
        const std::size_t colon = field.find(':');
        // A name with a space before the colon ("Host : x") is not a token and gives 400.
        if (colon == std::string_view::npos || !isToken(field.substr(0, colon))) {
            return {400};
        }
        const std::string_view name = field.substr(0, colon);
        const std::string_view value = trimmed(field.substr(colon + 1));
        if (equalsIgnoringCase(name, "Connection")) {
            askedToClose = askedToClose || namesOption(value, "close");
            askedToKeep = askedToKeep || namesOption(value, "keep-alive");
        } else if (equalsIgnoringCase(name, "Transfer-Encoding") ||
                   (equalsIgnoringCase(name, "Content-Length") && value != "0")) {
            announcesBody = true;
        }
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        return {505};
    }
    if (method != "GET" && method != "HEAD") {
        return {405};
    }
    if (path != kPath) {
        return {404};
    }
    // HTTP/1.1 stays open unless "close" is named; HTTP/1.0 needs "keep-alive" and no "close".
    // "Connection: keep-alive, close" closes under both versions.
    const bool persistent = version == "HTTP/1.1" ? !askedToClose : askedToKeep && !askedToClose;
    return {200, method == "HEAD", persistent && !announcesBody};
}

Answer overflow(std::string_view received) {
    // Leading CR and LF are skipped, as headSize skips them. If an LF follows the first other
    // byte, the request line is complete and the excess lies in the fields (431). Otherwise the
    // request line alone filled the cap (414), and so does input made only of line ends.
    const std::size_t start = received.find_first_not_of("\r\n");
    const bool lineEnded =
        start != std::string_view::npos && received.find('\n', start) != std::string_view::npos;
    return {lineEnded ? 431 : 414};
}

std::string_view reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    }
    // Any status not listed, such as 500, gets this generic phrase.
    return "Error";
}

std::string responseHead(int status, std::size_t contentLength, std::string_view contentType,
                         bool keepAlive) {
    // The status line always says HTTP/1.1, even when the request was HTTP/1.0.
    std::string head = "HTTP/1.1 " + std::to_string(status) + ' ' + std::string(reason(status));
    head += "\r\nContent-Type: ";
    head += contentType;
    head += "\r\nContent-Length: " + std::to_string(contentLength);
    if (status == 405) {
        head += "\r\nAllow: GET, HEAD";
    }
    // Both variants end with the empty line that closes the head, so the body can follow directly.
    head += keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    return head;
}

std::string errorResponse(int status) {
    const std::string body = std::to_string(status) + ' ' + std::string(reason(status)) + '\n';
    // keepAlive takes its default of false, so every error reply says "Connection: close"; 404
    // gives the body "404 Not Found\n" and a Content-Length of 14.
    return responseHead(status, body.size(), "text/plain; charset=utf-8") + body;
}

} // namespace velto::MetricsHttp
