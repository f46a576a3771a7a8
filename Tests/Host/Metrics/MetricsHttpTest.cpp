/*
 * Checks MetricsHttp's pieces of a small HTTP/1.x server, each a function of its input strings
 * with no socket involved. headSize finds where a request head ends in buffered bytes, and answer
 * turns a complete head into a status with HEAD and keep-alive flags. overflow picks the status
 * for a head that grew too long, and responseHead and errorResponse write the reply.
 */
#include "Metrics/MetricsHttp.h"

#include <gtest/gtest.h>
#include <string>

namespace velto {
namespace {

TEST(MetricsHttpTest, AHeadEndsWithItsEmptyLine) {
    // headSize counts through the empty line, excluding the body: 23 bytes of request line, 9 of
    // Host and 2 of blank line give 34. Bare line feeds also end lines, and empty lines before the
    // request line are skipped but counted, as the third case's 20 shows.
    EXPECT_EQ(MetricsHttp::headSize("GET /metrics HTTP/1.1\r\nHost: a\r\n\r\nbody"), 34u);
    EXPECT_EQ(MetricsHttp::headSize("GET /metrics HTTP/1.0\n\n"), 23u);
    EXPECT_EQ(MetricsHttp::headSize("\r\nGET / HTTP/1.1\r\n\r\n"), 20u);
    // Without a request line followed by an empty line there is no head yet; "\r\n\r\n" alone is
    // only skipped leading lines.
    for (const char* partial : {"", "GET /metrics HTTP/1.1", "GET /metrics HTTP/1.1\r\n",
                                "GET /metrics HTTP/1.1\r\nHost: a\r\n", "\r\n\r\n", "\n"}) {
        EXPECT_EQ(MetricsHttp::headSize(partial), std::nullopt) << partial;
    }
}

TEST(MetricsHttpTest, EachRequestGetsItsStatus) {
    // Only GET and HEAD on exactly /metrics succeed, with a query or an absolute URL allowed;
    // methods are case-sensitive, so "get" is 405. A well-formed version other than 1.x gets 505,
    // while a malformed request line, header line, token or control byte gets 400.
    const struct {
        const char* head;
        int status;
        bool headOnly;
    } table[] = {
        {"GET /metrics HTTP/1.1\r\nHost: localhost:9101\r\nAccept: */*\r\n\r\n", 200, false},
        {"GET /metrics HTTP/1.0\n\n", 200, false},
        {"GET /metrics?name[]=x HTTP/1.1\r\n\r\n", 200, false},
        {"GET http://localhost:9101/metrics HTTP/1.1\r\n\r\n", 200, false},
        {"\r\nHEAD /metrics HTTP/1.1\r\n\r\n", 200, true},
        {"GET / HTTP/1.1\r\n\r\n", 404, false},
        {"GET /metrics/ HTTP/1.1\r\n\r\n", 404, false},
        {"GET /metricsx HTTP/1.1\r\n\r\n", 404, false},
        {"GET http://localhost HTTP/1.1\r\n\r\n", 404, false},
        {"POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\n", 405, false},
        {"DELETE /metrics HTTP/1.1\r\n\r\n", 405, false},
        {"get /metrics HTTP/1.1\r\n\r\n", 405, false},
        {"GET /metrics HTTP/2.0\r\n\r\n", 505, false},
        {"GET /metrics\r\n\r\n", 400, false},
        {"GET  /metrics HTTP/1.1\r\n\r\n", 400, false},
        {"GET /metrics HTTP/1.1 extra\r\n\r\n", 400, false},
        {"GET metrics HTTP/1.1\r\n\r\n", 400, false},
        {"GET /met rics HTTP/1.1\r\n\r\n", 400, false},
        {"GET /metrics HTTP/1.1\r\nno colon here\r\n\r\n", 400, false},
        {"GET /metrics HTTP/1.1\r\n folded: line\r\n\r\n", 400, false},
        {"GET /metrics HTTP/1.1\r\n: empty name\r\n\r\n", 400, false},
        {"G(T /metrics HTTP/1.1\r\n\r\n", 400, false},
        {"GET /metrics HTTP/1.x\r\n\r\n", 400, false},
        {"GET /metr\x01ics HTTP/1.1\r\n\r\n", 400, false},
        {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.head);
        const MetricsHttp::Answer answer = MetricsHttp::answer(row.head);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.headOnly, row.headOnly);
    }
}

// 414 while the request line has not ended, even after skipped empty lines; once it has, the
// header part is what overflowed, so 431.
TEST(MetricsHttpTest, AnOverflowingHeadSaysWhichPartIsTooLong) {
    EXPECT_EQ(MetricsHttp::overflow("GET /aaaaaaaa").status, 414);
    EXPECT_EQ(MetricsHttp::overflow("\r\n\r\nGET /aaaaaaaa").status, 414);
    EXPECT_EQ(MetricsHttp::overflow("GET / HTTP/1.1\r\nCookie: aaaaaaa").status, 431);
}

TEST(MetricsHttpTest, ResponsesCloseTheConnectionAndCountTheirBody) {
    EXPECT_EQ(MetricsHttp::responseHead(200, 12, MetricsHttp::kContentType),
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
              "Content-Length: 12\r\n"
              "Connection: close\r\n\r\n");
    // The error body is the status text plus a line feed, 23 bytes, and 405 adds the Allow field.
    EXPECT_EQ(MetricsHttp::errorResponse(405), "HTTP/1.1 405 Method Not Allowed\r\n"
                                               "Content-Type: text/plain; charset=utf-8\r\n"
                                               "Content-Length: 23\r\n"
                                               "Allow: GET, HEAD\r\n"
                                               "Connection: close\r\n\r\n"
                                               "405 Method Not Allowed\n");
}

// Whether a scrape keeps its connection: by HTTP version and the Connection field's
// options (any case, among others), never for an error or a request with a body.
TEST(MetricsHttpTest, KeepAliveFollowsTheVersionAndTheConnectionField) {
    // HTTP/1.1 keeps the connection by default and HTTP/1.0 only on keep-alive. A close option
    // anywhere in the list ends it, as do a nonzero Content-Length, any Transfer-Encoding, or an
    // error status.
    const struct {
        const char* head;
        bool keep;
    } table[] = {
        {"GET /metrics HTTP/1.1\r\n\r\n", true},
        {"GET /metrics HTTP/1.1\r\nConnection: close\r\n\r\n", false},
        {"GET /metrics HTTP/1.1\r\nconnection: TE, Close\r\n\r\n", false},
        {"GET /metrics HTTP/1.0\r\n\r\n", false},
        {"GET /metrics HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
        {"HEAD /metrics HTTP/1.1\r\n\r\n", true},
        {"GET /metrics HTTP/1.1\r\nContent-Length: 4\r\n\r\n", false},
        {"GET /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", true},
        {"GET /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", false},
        {"GET /other HTTP/1.1\r\n\r\n", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.head);
        EXPECT_EQ(MetricsHttp::answer(row.head).keepAlive, row.keep);
    }
    // The fourth argument picks the Connection field; without it the reply says close.
    EXPECT_NE(MetricsHttp::responseHead(200, 3, "text/plain", true).find("Connection: keep-alive"),
              std::string::npos);
    EXPECT_NE(MetricsHttp::responseHead(200, 3, "text/plain").find("Connection: close"),
              std::string::npos);
}

} // namespace
} // namespace velto
