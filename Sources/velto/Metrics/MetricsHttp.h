#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/**
 * The little HTTP the metrics endpoint speaks. It reads only a request's head (request
 * line and header fields, never a body) and answers GET or HEAD of /metrics; everything
 * else gets the status that says why and closes the connection. A scrape over HTTP/1.1
 * keeps its connection for the next one unless the client asks to close it, as a
 * Prometheus server does between scrapes. Pure: no Qt, no state.
 */
namespace velto::MetricsHttp {

/// The path the metrics are served at.
inline constexpr std::string_view kPath = "/metrics";
/// The media type of the text exposition format.
inline constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

/// How a request is answered.
struct Answer {
    /// 200 for the metrics, else the error's status.
    int status = 400;
    /// Whether the body is left out (a HEAD request).
    bool headOnly = false;
    /// Whether the connection stays open for another request after this answer: only
    /// for a 200 over HTTP/1.1 without "Connection: close", or over HTTP/1.0 with
    /// "Connection: keep-alive", and never when the request announces a body, which is
    /// not read.
    bool keepAlive = false;
};

/// The size of the head at the start of @p received, its closing empty line included,
/// once that line has arrived. Lines end with CRLF or a bare LF.
std::optional<std::size_t> headSize(std::string_view received);

/// The answer to the complete head @p head: 400 when the request line or a header field
/// is malformed, 505 for an HTTP version other than 1.0 and 1.1, 405 for a method other
/// than GET and HEAD, 404 for another path, else 200. A query string is ignored.
Answer answer(std::string_view head);

/// The answer to a head that has filled the cap without ending, @p received being what
/// came: 414 while the request line itself has not ended, else 431.
Answer overflow(std::string_view received);

/// The reason phrase of @p status.
std::string_view reason(int status);

/// The response head for @p status with a body of @p contentLength bytes of
/// @p contentType, saying whether the connection stays open after it (@p keepAlive).
/// 405 names the methods allowed.
std::string responseHead(int status, std::size_t contentLength, std::string_view contentType,
                         bool keepAlive = false);

/// A whole error response: its head and a one-line body naming the status.
std::string errorResponse(int status);

} // namespace velto::MetricsHttp
