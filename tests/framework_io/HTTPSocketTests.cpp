/*
 * Exercises HTTPSocket end to end against a local TestServer that plays scripted Steps (send,
 * pause, wait on a gate) for each routed path, inside the event loop that LoopFixture provides. A
 * test routes the answer, calls Get either to memory or to a FolderItem, and runs the loop.
 * Recorder ends the run with QuitApplication at the first PageReceived, DownloadComplete or Error.
 * The test then checks the events, the progress pieces, the file contents, refusal(), retryAfter()
 * and the exact requests the server saw. Parameterised suites cover good, interim, non-body,
 * redirected, broken, stalled, oversized, resumed, known-length and tapped downloads, plus URL
 * parsing, unwritable targets, abandoned requests and the class's registered events and
 * properties.
 */
#include "LoopFixture.h"
#include "support/ScratchFolder.h"
#include "TestServer.h"

#include "Delegate.h"
#include "EventLoop.h"
#include "FolderItem.h"
#include "HTTPSocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <cerrno>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace fwtest {

using testsupport::ReadFile;
using testsupport::ScratchFolder;

namespace {

using fw::HTTPSocket;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Receives a socket's events the way a window's handlers would, and quits
// the loop at the first event that ends a request.
class Recorder : public fw::Object {
public:
    // One ReceiveProgress event: the running count of bytes, the total reported with it, and a
    // std::string copy of that event's piece.
    struct Progress {
        int32_t received, total;
        std::string piece;
    };

    // Each handler is tied to one event through a delegate whose signature string is the same one
    // that EventIndexesMatchTheEnum expects for that event. DataAvailable and the other inherited
    // events are left unbound.
    void bind(HTTPSocket& socket)
    {
        socket.addEventHandler(HTTPSocket::PageReceivedEvent,
            fw::RuntimeCreateDelegate(this, &Recorder::onPage, "( HTTPSocket, String, Int32, InternetHeaders, String )"));
        socket.addEventHandler(HTTPSocket::DownloadCompleteEvent,
            fw::RuntimeCreateDelegate(this, &Recorder::onDownload,
                                      "( HTTPSocket, String, Int32, InternetHeaders, FolderItem )"));
        socket.addEventHandler(HTTPSocket::ErrorEvent,
            fw::RuntimeCreateDelegate(this, &Recorder::onError, "( HTTPSocket, Int32 )"));
        socket.addEventHandler(HTTPSocket::ReceiveProgressEvent,
            fw::RuntimeCreateDelegate(this, &Recorder::onProgress, "( HTTPSocket, Int32, Int32, String )"));
        socket.addEventHandler(HTTPSocket::HeadersReceivedEvent,
            fw::RuntimeCreateDelegate(this, &Recorder::onHeaders, "( HTTPSocket, InternetHeaders, Int32 )"));
    }

    // This does not quit, because headers come before the event that ends a request. headersHook
    // lets a test look at the target file at the moment the answer is announced.
    void onHeaders(HTTPSocket*, fw::InternetHeaders*, int32_t status)
    {
        answers.push_back("headers " + std::to_string(status));
        if (headersHook)
            headersHook();
    }

    // The headers are held in a Ref so they can still be read after the event returns. Quitting
    // with 0 makes run() return 0, which every test checks.
    void onPage(HTTPSocket*, fw::String url, int32_t status, fw::InternetHeaders* headers, fw::String body)
    {
        events.push_back("page " + url.str() + " " + std::to_string(status));
        this->headers = fw::Ref<fw::InternetHeaders>(headers);
        this->body = body.str();
        fw::QuitApplication(0);
    }

    // downloadHook runs before the quit, so a test can capture what its tap had seen at the moment
    // of completion, not after the loop stops.
    void onDownload(HTTPSocket*, fw::String url, int32_t status, fw::InternetHeaders* headers, fw::FolderItem* file)
    {
        events.push_back("download " + url.str() + " " + std::to_string(status));
        this->headers = fw::Ref<fw::InternetHeaders>(headers);
        this->file = fw::Ref<fw::FolderItem>(file);
        if (downloadHook)
            downloadHook();
        fw::QuitApplication(0);
    }

    // The code is stored as its number, in the same form Error() builds, so the expected event
    // lists compare as plain strings.
    void onError(HTTPSocket*, int32_t code)
    {
        events.push_back("error " + std::to_string(code));
        fw::QuitApplication(0);
    }

    // The piece is stored twice: copied into progress, and kept as the fw::String itself. pieces()
    // can then check that a held string still has its bytes after later pieces arrive. The socket
    // is passed to progressHook so a handler can start another Get on it.
    void onProgress(HTTPSocket* socket, int32_t received, int32_t total, fw::String piece)
    {
        progress.push_back({received, total, piece.str()});
        kept.push_back(piece);
        if (progressHook)
            progressHook(*socket);
    }

    std::vector<std::string> events; // the events that end a request
    std::vector<Progress> progress;
    std::vector<fw::String> kept; // the pieces themselves, held past their event
    std::function<void(HTTPSocket&)> progressHook;
    std::vector<std::string> answers; // HeadersReceived, in order
    std::function<void()> headersHook;
    std::function<void()> downloadHook;
    // These come from the last PageReceived or DownloadComplete. They stay null when the request
    // ended in an Error.
    fw::Ref<fw::InternetHeaders> headers;
    fw::Ref<fw::FolderItem> file;
    std::string body;
};

// Formats an error exactly as onError records it, for use in ElementsAre.
std::string Error(HTTPSocket::ErrorCode code) { return "error " + std::to_string(code); }

class HTTPSocketTest : public LoopFixture {
protected:
    // The loop is set up before the socket exists, and a fresh socket and Recorder are made for
    // every test, so no handler or request carries over between tests.
    void SetUp() override
    {
        LoopFixture::SetUp();
        socket = fw::New<HTTPSocket>();
        recorder = fw::New<Recorder>();
        recorder->bind(*socket);
    }

    void TearDown() override
    {
        // The socket is released before the loop fixture tears down, so any request it still holds
        // ends while the loop is still there.
        socket = nullptr;
        LoopFixture::TearDown();
    }

    fw::Ref<fw::FolderItem> target(std::string const& name = "download.bin")
    {
        // Tests that pre-write "download.bin" through scratch are writing the same path that this
        // default target names.
        return fw::New<fw::FolderItem>(scratch / name);
    }

    // What the received pieces add up to; checks that they came in order,
    // each no bigger than the socket's buffer.
    std::string pieces() const
    {
        std::string all;
        for (size_t i = 0; i < recorder->progress.size(); ++i) {
            auto const& p = recorder->progress[i];
            // 128 KiB is the largest piece any progress event may carry. A 300 KiB body must
            // therefore arrive in at least three events.
            EXPECT_LE(p.piece.size(), 128u * 1024);
            // A piece a handler holds on to keeps its bytes.
            EXPECT_EQ(recorder->kept[i].view(), p.piece);
            all += p.piece;
            // received is cumulative. Pieces of 131072 and then 1000 bytes must report 131072 and
            // then 132072, which also proves they came in order.
            EXPECT_EQ(p.received, static_cast<int32_t>(all.size()));
        }
        return all;
    }

    // Members are destroyed in reverse order, so the socket and recorder go before the server and
    // the scratch folder they refer to.
    ScratchFolder scratch;
    TestServer server;
    fw::Ref<HTTPSocket> socket;
    fw::Ref<Recorder> recorder;
};

// --- Responses that end well, read as a page and as a download.

struct ResponseCase {
    char const* name;
    std::string response;
    int32_t status;
    std::string body;
    // This is the total expected in each progress event: the announced Content-Length, or 0 when
    // the answer has none.
    int32_t contentLength; // 0 when the response has none
};

// Every row is read both into memory and into a file. The rows with false are the ones named as
// having no Content-Length, so the body ends when the server closes. 300 KiB must span several 128
// KiB pieces. The chunked row decodes to "hello world" with no length to report.
// "MoreThanItsLength" must stop at the 5 announced bytes and drop the rest.
std::vector<ResponseCase> const kResponses = {
    {"Page", Response(200, "OK", "1.4.2\n"), 200, "1.4.2\n", 6},
    {"EmptyBody", Response(200, "OK", ""), 200, "", 0},
    {"NoContentLength", Response(200, "OK", "until the close", false), 200, "until the close", 0},
    {"BinaryManyPieces", Response(200, "OK", Pattern(300 * 1024)), 200, Pattern(300 * 1024), 300 * 1024},
    {"BinaryNoContentLength", Response(200, "OK", Pattern(150 * 1024), false), 200, Pattern(150 * 1024), 0},
    {"Chunked", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
                "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 200, "hello world", 0},
    {"MoreThanItsLength", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello, and more",
     200, "hello", 5},
};

class HTTPResponseTest : public HTTPSocketTest, public ::testing::WithParamInterface<ResponseCase> {};

// In page mode no ReceiveProgress fires. Header lookup ignores case, and a header that is absent
// reads as empty.
TEST_P(HTTPResponseTest, GetReadsThePageIntoMemory)
{
    ResponseCase const& c = GetParam();
    server.route("/file", {Step::Send(c.response)});

    socket->Get(fw::String(server.url("/file")));
    // Get only starts the request. Every event, including the one that ends it, comes later from
    // run().
    EXPECT_THAT(recorder->events, IsEmpty()) << "events come from the loop, not from Get";
    EXPECT_EQ(run(), 0);

    EXPECT_THAT(recorder->events, ElementsAre("page " + server.url("/file") + " " + std::to_string(c.status)));
    EXPECT_EQ(recorder->body, c.body);
    ASSERT_TRUE(recorder->headers);
    EXPECT_EQ(recorder->headers->Value("content-TYPE").str(), "text/plain");
    EXPECT_TRUE(recorder->headers->Value("X-Missing").empty());
    EXPECT_THAT(recorder->progress, IsEmpty());
}

// The target is pre-filled with other bytes. The file must end holding exactly the body, so the
// old content is replaced, not appended to or partly overwritten.
TEST_P(HTTPResponseTest, GetToFileStreamsTheBodyIntoTheFile)
{
    ResponseCase const& c = GetParam();
    server.route("/file", {Step::Send(c.response)});
    auto file = target();
    scratch.write("download.bin", "old content that must not survive");

    socket->Get(fw::String(server.url("/file")), file.get());
    EXPECT_EQ(run(), 0);

    EXPECT_THAT(recorder->events, ElementsAre("download " + server.url("/file") + " " + std::to_string(c.status)));
    // The event hands back the same FolderItem object that was passed to Get, not a new one for
    // the same path.
    EXPECT_EQ(recorder->file.get(), file.get());
    EXPECT_EQ(ReadFile(file->path()), c.body);
    EXPECT_EQ(pieces(), c.body);
    for (auto const& p : recorder->progress)
        EXPECT_EQ(p.total, c.contentLength);
    ASSERT_TRUE(recorder->headers);
    EXPECT_EQ(recorder->headers->Value("Content-Type").str(), "text/plain");
}

// Rows are named after their case, so a failure shows which response broke.
INSTANTIATE_TEST_SUITE_P(Responses, HTTPResponseTest, ::testing::ValuesIn(kResponses),
                         [](auto const& info) { return std::string(info.param.name); });

// --- Answers before the real one: skipped, on the same connection.

struct InterimCase {
    char const* name;
    std::vector<Step> steps;
};

// The second row's 103 carries a Content-Length of 5. If the socket used it, "1.4.2\n" (6 bytes)
// would be cut to "1.4.2", so the row checks that interim headers are discarded. The third row
// splits "100 Continue" across two sends 20 ms apart, so the status line must be rejoined across
// reads.
std::vector<InterimCase> const kInterim = {
    {"Continue", {Step::Send("HTTP/1.1 100 Continue\r\n\r\n" + Response(200, "OK", "1.4.2\n"))}},
    {"SeveralWithHeaders", {Step::Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
                                       "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\nContent-Length: 5\r\n"
                                       "Content-Type: text/html\r\n\r\n" + Response(200, "OK", "1.4.2\n"))}},
    {"InPiecesOfTheirOwn", {Step::Send("HTTP/1.1 100 Cont"), Step::Pause(20), Step::Send("inue\r\n\r\n"),
                            Step::Pause(20), Step::Send(Response(200, "OK", "1.4.2\n"))}},
};

class HTTPInterimTest : public HTTPSocketTest, public ::testing::WithParamInterface<InterimCase> {};

TEST_P(HTTPInterimTest, GetReadsTheAnswerAfterThem)
{
    server.route("/file", GetParam().steps);
    socket->Get(fw::String(server.url("/file")));
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre("page " + server.url("/file") + " 200"));
    EXPECT_EQ(recorder->body, "1.4.2\n");
    // The headers are the real answer's.
    EXPECT_EQ(recorder->headers->Value("Content-Type").str(), "text/plain");
}

// Nothing of the interim answers reaches the file or the progress events, only the final 6-byte
// body.
TEST_P(HTTPInterimTest, GetToFileKeepsOnlyTheAnswerAfterThem)
{
    server.route("/file", GetParam().steps);
    auto file = target();
    socket->Get(fw::String(server.url("/file")), file.get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre("download " + server.url("/file") + " 200"));
    EXPECT_EQ(ReadFile(file->path()), "1.4.2\n");
    EXPECT_EQ(pieces(), "1.4.2\n");
}

INSTANTIATE_TEST_SUITE_P(Interim, HTTPInterimTest, ::testing::ValuesIn(kInterim),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(HTTPSocketTest, InterimAnswersDoNotKeepARequestAlive)
{
    // A "wait" every 50 ms for two seconds, never the answer: the idle limit
    // ends it all the same.
    std::vector<Step> steps;
    // 40 rounds of a 102 followed by 50 ms comes to 2000 ms, ten times the 200 ms idle limit set
    // below.
    for (int i = 0; i < 40; ++i) {
        steps.push_back(Step::Send("HTTP/1.1 102 Processing\r\n\r\n"));
        steps.push_back(Step::Pause(50));
    }
    server.route("/file", steps);
    socket->setIdleLimit(std::chrono::milliseconds(200));
    socket->Get(fw::String(server.url("/file")), target().get());
    EXPECT_EQ(run(), 0);
    // Running out of the idle limit is reported as LostConnection, the same code a dropped
    // connection gets.
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::LostConnection)));
}

// --- Answers whose body is not the thing asked for: nothing of them reaches
// a page or the file, and the error says what the server meant.

struct NotABodyCase {
    char const* name;
    std::string answer;
    HTTPSocket::ErrorCode error;
    std::string refusal = {};                 // with RefusedError
    std::optional<uint32_t> retryAfter = {};  // with TryLaterError
};

// This header block is left unterminated, so each row appends its own fields and the blank line.
std::string const kHead503 = "HTTP/1.0 503 Service Unavailable\r\nContent-Type: text/plain\r\n";

// The refusal text follows StatusText. An empty reason for 404 is filled with "Not Found", while
// the unknown 999 gets the code alone. 500 and the row whose Retry-After is a date leave
// retryAfter empty. A Transfer-Encoding other than chunked alone cannot be decoded, so it ends as
// LostConnection with no refusal.
std::vector<NotABodyCase> const kNotABody = {
    {"NotFound", Response(404, "Not Found", "no such page"), HTTPSocket::RefusedError, "404 Not Found"},
    {"NoContent", "HTTP/1.0 204 No Content\r\n\r\n", HTTPSocket::RefusedError, "204 No Content"},
    {"PartialContentUnasked", Response(206, "Partial Content", "part"), HTTPSocket::RefusedError,
     "206 Partial Content"},
    {"NotModified", "HTTP/1.0 304 Not Modified\r\n\r\n", HTTPSocket::RefusedError, "304 Not Modified"},
    {"UsualTextWhenMissing", "HTTP/1.0 404 \r\nContent-Length: 4\r\n\r\nbody", HTTPSocket::RefusedError,
     "404 Not Found"},
    {"UnknownWithoutText", "HTTP/1.0 999 \r\n\r\nbody", HTTPSocket::RefusedError, "999"},
    {"BelowEveryClass", "HTTP/1.0 099 Odd\r\n\r\nbody", HTTPSocket::RefusedError, "099 Odd"},
    {"UnprintableText", "HTTP/1.0 403 Verbot\xe9n\r\n\r\n", HTTPSocket::RefusedError, "403 Verbot?n"},
    {"ServerError", Response(500, "Internal Server Error", "oops"), HTTPSocket::TryLaterError},
    {"RetryAfterSeconds", kHead503 + "Retry-After: 120\r\n\r\nbusy", HTTPSocket::TryLaterError, "", 120u},
    {"RetryAfterADate", kHead503 + "Retry-After: Fri, 31 Dec 1999 23:59:59 GMT\r\n\r\n", HTTPSocket::TryLaterError},
    {"TooManyRequests", "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 7\r\nContent-Length: 4\r\n\r\nslow",
     HTTPSocket::TryLaterError, "", 7u},
    {"RequestTimeout", "HTTP/1.0 408 Request Timeout\r\n\r\n", HTTPSocket::TryLaterError},
    {"ChunkedThenGzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
     HTTPSocket::LostConnection},
    {"ChunkedTwice", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n"
                     "a\r\n5\r\nhello\r\n\r\n5\r\n0\r\n\r\n\r\n0\r\n\r\n", HTTPSocket::LostConnection},
    {"GzipThenChunkedInTwoFields",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
     HTTPSocket::LostConnection},
    {"GzipAlone", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nhello", HTTPSocket::LostConnection},
};

class HTTPNotABodyTest : public HTTPSocketTest, public ::testing::WithParamInterface<NotABodyCase> {
protected:
    // Rows that set no refusal or retryAfter expect an empty string and no value. This also checks
    // that these accessors are not set by answers that have nothing to say.
    void expectTheError()
    {
        NotABodyCase const& c = GetParam();
        EXPECT_THAT(recorder->events, ElementsAre(Error(c.error)));
        EXPECT_THAT(recorder->progress, IsEmpty());
        EXPECT_EQ(socket->refusal(), c.refusal);
        EXPECT_EQ(socket->retryAfter(), c.retryAfter);
    }
};

TEST_P(HTTPNotABodyTest, GetRaisesTheErrorInsteadOfAPage)
{
    server.route("/file", {Step::Send(GetParam().answer)});
    socket->Get(fw::String(server.url("/file")));
    EXPECT_EQ(run(), 0);
    expectTheError();
}

TEST_P(HTTPNotABodyTest, GetToFileRaisesTheErrorAndWritesNothing)
{
    server.route("/file", {Step::Send(GetParam().answer)});
    auto file = target();
    socket->Get(fw::String(server.url("/file")), file.get());
    EXPECT_EQ(run(), 0);
    expectTheError();
    // A refused answer must not leave any of its body in the file, even though the body arrived on
    // the same connection.
    EXPECT_EQ(ReadFile(file->path()), "");
}

INSTANTIATE_TEST_SUITE_P(NotABody, HTTPNotABodyTest, ::testing::ValuesIn(kNotABody),
                         [](auto const& info) { return std::string(info.param.name); });

// The 410 has no Retry-After, so the 5 seconds from the 503 before it must be cleared, not left
// standing. Meanwhile the refusal is replaced by the 410's text.
TEST_F(HTTPSocketTest, ABodyAfterATryLaterLeavesNoRetryAfterBehind)
{
    server.route("/busy", {Step::Send(kHead503 + "Retry-After: 5\r\n\r\n")});
    server.route("/gone", {Step::Send(Response(410, "Gone", ""))});
    socket->Get(fw::String(server.url("/busy")));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(socket->retryAfter(), 5u);
    socket->Get(fw::String(server.url("/gone")));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(socket->retryAfter(), std::nullopt);
    EXPECT_EQ(socket->refusal(), "410 Gone");
}

// --- Redirects: followed to http:// URLs, at most five in a row; the events
// carry the URL that was asked for.

std::string Redirect(int status, std::string const& location)
{
    // Content-Length 9 matches "see there", so the redirect's own body is complete and well
    // framed, and is discarded.
    return "HTTP/1.0 " + std::to_string(status) + " Moved\r\nLocation: " + location +
           "\r\nContent-Length: 9\r\n\r\nsee there";
}

class HTTPRedirectTest : public HTTPSocketTest, public ::testing::WithParamInterface<int> {};

TEST_P(HTTPRedirectTest, IsFollowedInBothModes)
{
    // "moved?x=1" resolves against "/a/file" to "/a/moved?x=1". A route for any other path would
    // not be hit.
    server.route("/a/file", {Step::Send(Redirect(GetParam(), "moved?x=1"))});
    server.route("/a/moved?x=1", {Step::Send(Response(200, "OK", "the body"))});
    socket->Get(fw::String(server.url("/a/file")));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(recorder->body, "the body");
    auto file = target();
    socket->Get(fw::String(server.url("/a/file")), file.get());
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(ReadFile(file->path()), "the body");
    EXPECT_EQ(pieces(), "the body");
    EXPECT_THAT(recorder->events, ElementsAre("page " + server.url("/a/file") + " 200",
                                              "download " + server.url("/a/file") + " 200"));
    // Two requests are made for each Get: the redirect and its target. Index 1 is the first Get's
    // second request, sent as HTTP/1.0 with the resolved path and query.
    ASSERT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(server.requests()[1].substr(0, server.requests()[1].find("\r\n")), "GET /a/moved?x=1 HTTP/1.0");
}

// These are the five statuses ClassifyStatus treats as Redirect.
INSTANTIATE_TEST_SUITE_P(Statuses, HTTPRedirectTest, ::testing::Values(301, 302, 303, 307, 308));

// The followed request must name the other server in its Host header, with that server's port, and
// carry the same fixed header set as any request.
TEST_F(HTTPSocketTest, ARedirectToAnotherServerAsksItWithItsHost)
{
    TestServer other;
    other.route("/there", {Step::Send(Response(200, "OK", "from the other"))});
    server.route("/here", {Step::Send(Redirect(302, other.url("/there")))});
    socket->Get(fw::String(server.url("/here")));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(recorder->body, "from the other");
    EXPECT_THAT(other.requests(), ElementsAre("GET /there HTTP/1.0\r\n"
                                              "Host: 127.0.0.1:" + std::to_string(other.port()) + "\r\n"
                                              "Accept: */*\r\n"
                                              "Accept-Language: en\r\n"
                                              "\r\n"));
}

struct RedirectChainCase {
    char const* name;
    // Redirects answered before the 200. The path "/rN" redirects to "/r(N+1)", so N redirects
    // need N+1 routes.
    int redirects; // in a row before the answer
    std::vector<std::string> events;
    std::string refusal;
};

class HTTPRedirectChainTest : public HTTPSocketTest, public ::testing::WithParamInterface<RedirectChainCase> {};

TEST_P(HTTPRedirectChainTest, FiveInARowAtMost)
{
    RedirectChainCase const& c = GetParam();
    for (int i = 0; i < c.redirects; ++i)
        server.route("/r" + std::to_string(i), {Step::Send(Redirect(302, "/r" + std::to_string(i + 1)))});
    server.route("/r" + std::to_string(c.redirects), {Step::Send(Response(200, "OK", "at last"))});
    auto file = target();
    socket->Get(fw::String(server.url("/r0")), file.get());
    EXPECT_EQ(run(), 0);
    // A bare "download" in the row stands for the full event text, which is completed here with
    // the first URL asked for and 200.
    std::vector<std::string> events = c.events;
    for (auto& e : events)
        if (e.starts_with("download"))
            e += " " + server.url("/r0") + " 200";
    EXPECT_EQ(recorder->events, events);
    EXPECT_EQ(socket->refusal(), c.refusal);
    // With 5 redirects the sixth request gets the answer (6 requests in all). With 6, the sixth
    // redirect is received and refused rather than followed, so there are still 6 requests, never
    // 7.
    EXPECT_EQ(server.requests().size(), size_t(std::min(c.redirects, 5) + 1));
    EXPECT_EQ(ReadFile(file->path()), c.refusal.empty() ? "at last" : "");
}

INSTANTIATE_TEST_SUITE_P(Chains, HTTPRedirectChainTest, ::testing::Values(
    RedirectChainCase{"Five", 5, {"download"}, ""},
    RedirectChainCase{"Six", 6, {Error(HTTPSocket::RefusedError)}, "302 Moved (more than 5 redirects in a row)"}),
    [](auto const& info) { return std::string(info.param.name); });

struct UnfollowedCase {
    char const* name;
    std::string answer;
    std::string refusal;
};

class HTTPUnfollowedRedirectTest : public HTTPSocketTest, public ::testing::WithParamInterface<UnfollowedCase> {};

// An unfollowable redirect ends with exactly one request and an empty file, with the reason given
// in parentheses after the status text.
TEST_P(HTTPUnfollowedRedirectTest, IsARefusal)
{
    server.route("/file", {Step::Send(GetParam().answer)});
    auto file = target();
    socket->Get(fw::String(server.url("/file")), file.get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::RefusedError)));
    EXPECT_EQ(socket->refusal(), GetParam().refusal);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(ReadFile(file->path()), "");
}

// https, port 0 and a path with a blank can't be followed, and a 307 with no Location is refused.
INSTANTIATE_TEST_SUITE_P(Unfollowed, HTTPUnfollowedRedirectTest, ::testing::Values(
    UnfollowedCase{"ToHTTPS", Redirect(301, "https://127.0.0.1/file"), "301 Moved (to a URL that cannot be followed)"},
    UnfollowedCase{"ToABadPort", Redirect(302, "http://127.0.0.1:0/file"), "302 Moved (to a URL that cannot be followed)"},
    UnfollowedCase{"ToAURLWithABlank", Redirect(302, "/a b"), "302 Moved (to a URL that cannot be followed)"},
    UnfollowedCase{"WithoutLocation", Response(307, "Temporary Redirect", "x"),
                   "307 Temporary Redirect (without a Location)"}),
    [](auto const& info) { return std::string(info.param.name); });

// --- Connections that end badly: an Error, never a page or a download.

struct BrokenCase {
    char const* name;
    std::string sent; // then the server closes the connection
};

// The rows are: a body cut at 30000 of 100000 bytes, a header cut mid-field, a close with nothing
// sent, and a greeting that is no HTTP status line. All of them end as LostConnection.
std::vector<BrokenCase> const kBroken = {
    {"DroppedMidBody", "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + Pattern(30000)},
    {"DroppedInHeader", "HTTP/1.0 200 OK\r\nContent-Le"},
    {"ClosedWithoutAnswer", ""},
    {"NotHTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n"},
};

class HTTPBrokenTest : public HTTPSocketTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(HTTPBrokenTest, GetRaisesLostConnection)
{
    server.route("/file", {Step::Send(GetParam().sent)});
    socket->Get(fw::String(server.url("/file")));
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::LostConnection)));
}

TEST_P(HTTPBrokenTest, GetToFileRaisesLostConnectionKeepingOnlyWhatArrived)
{
    server.route("/file", {Step::Send(GetParam().sent)});
    auto file = target();
    socket->Get(fw::String(server.url("/file")), file.get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::LostConnection)));
    // What came went to the file piece by piece as it arrived.
    EXPECT_EQ(ReadFile(file->path()), pieces());
}

INSTANTIATE_TEST_SUITE_P(Broken, HTTPBrokenTest, ::testing::ValuesIn(kBroken),
                         [](auto const& info) { return std::string(info.param.name); });

// --- Servers that keep the connection open but stop sending.

struct StalledCase {
    char const* name;
    std::vector<Step> steps; // the last step waits for a gate that never opens
};

// Gate 1 is never opened in these tests, so each script stops there while keeping the connection
// open: before any answer, inside the header, or partway through the body.
std::vector<StalledCase> const kStalled = {
    {"BeforeAnswering", {Step::Wait(1)}},
    {"InTheHeader", {Step::Send("HTTP/1.0 200 OK\r\nContent-Le"), Step::Wait(1)}},
    {"MidBody", {Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + Pattern(30000)), Step::Wait(1)}},
};

class HTTPStalledTest : public HTTPSocketTest, public ::testing::WithParamInterface<StalledCase> {
protected:
    void SetUp() override
    {
        HTTPSocketTest::SetUp();
        // The idle limit is lowered so each stall ends after 200 ms of silence instead of the
        // socket's usual wait.
        socket->setIdleLimit(std::chrono::milliseconds(200));
    }
};

TEST_P(HTTPStalledTest, GetGivesUpWithLostConnection)
{
    server.route("/file", GetParam().steps);
    socket->Get(fw::String(server.url("/file")));
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::LostConnection)));
}

TEST_P(HTTPStalledTest, GetToFileGivesUpWithLostConnection)
{
    server.route("/file", GetParam().steps);
    auto file = target();
    socket->Get(fw::String(server.url("/file")), file.get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::LostConnection)));
    EXPECT_EQ(ReadFile(file->path()), pieces());
}

INSTANTIATE_TEST_SUITE_P(Stalled, HTTPStalledTest, ::testing::ValuesIn(kStalled),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(HTTPSocketTest, DroppedDownloadReportsProgressUpToTheDrop)
{
    server.route("/file", {Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + Pattern(30000))});
    auto file = target();
    socket->Get(fw::String(server.url("/file")), file.get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::LostConnection)));
    EXPECT_EQ(pieces(), Pattern(30000));
    ASSERT_FALSE(recorder->progress.empty());
    // The total stays at the announced 100000 even though only 30000 bytes came, so a progress bar
    // shows how far short the download fell.
    EXPECT_EQ(recorder->progress.back().total, 100000);
}

// A 17 MiB body must be written in full when it goes to a file. The page-mode size limit does not
// apply to downloads.
TEST_F(HTTPSocketTest, DownloadsAreNotBoundByThePageLimit)
{
    std::string const body = Pattern(17 * 1024 * 1024);
    server.route("/big", {Step::Send(Response(200, "OK", body))});
    auto file = target();
    socket->Get(fw::String(server.url("/big")), file.get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre("download " + server.url("/big") + " 200"));
    // EXPECT_TRUE on == keeps gtest from printing two 17 MiB strings if they differ.
    EXPECT_TRUE(ReadFile(file->path()) == body);
    EXPECT_TRUE(pieces() == body);
}

TEST_F(HTTPSocketTest, PageAboveTheMemoryLimitRaisesOutOfMemory)
{
    // Only 1000 bytes follow an announced length of 20000000, yet the outcome is OutOfMemoryError
    // and not LostConnection. So the page request is judged by its announced length before the
    // body is read.
    server.route("/huge", {Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 20000000\r\n\r\n" + Pattern(1000))});
    socket->Get(fw::String(server.url("/huge")));
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::OutOfMemoryError)));
}

TEST_F(HTTPSocketTest, RefusedConnectionRaisesLostConnectionInBothModes)
{
    uint16_t port;
    {
        // A port nobody listens on any more.
        boost::asio::io_context io;
        // Binding to port 0 takes a free port. The acceptor closes at the end of the block,
        // leaving a port where a connect is refused.
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }
    std::string const url = "http://127.0.0.1:" + std::to_string(port) + "/file";

    socket->Get(fw::String(url));
    EXPECT_EQ(run(), 0);
    socket->Get(fw::String(url), target().get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events,
                ElementsAre(Error(HTTPSocket::LostConnection), Error(HTTPSocket::LostConnection)));
}

// --- A server that sends just enough never to look idle.

// Headers, then a 40-byte body one byte every 50 ms: two seconds in all, and
// never quiet long enough to trip a 200 ms idle limit.
std::vector<Step> Drip()
{
    // The headers announce exactly 40 bytes, so the body completes after the last drip and the
    // server never needs to close the connection.
    std::vector<Step> steps{Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n")};
    for (int i = 0; i < 40; ++i) {
        steps.push_back(Step::Send("x"));
        steps.push_back(Step::Pause(50));
    }
    return steps;
}

TEST_F(HTTPSocketTest, WithoutADeadlineADripFeedIsWaitedOut)
{
    server.route("/drip", Drip());
    // Every gap of 50 ms is shorter than the 200 ms idle limit, so the idle timer alone never
    // fires during the two seconds.
    socket->setIdleLimit(std::chrono::milliseconds(200));
    socket->Get(fw::String(server.url("/drip")));
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre("page " + server.url("/drip") + " 200"));
    EXPECT_EQ(recorder->body, std::string(40, 'x'));
}

TEST_F(HTTPSocketTest, TheDeadlineEndsADripFeedWithLostConnectionInBothModes)
{
    server.route("/drip", Drip());
    socket->setIdleLimit(std::chrono::milliseconds(200));
    // The deadline caps the whole request at 300 ms, well short of the roughly 2000 ms the drip
    // takes. Each mode must end early with LostConnection.
    socket->setDeadline(std::chrono::milliseconds(300));
    socket->Get(fw::String(server.url("/drip")));
    EXPECT_EQ(run(), 0);
    socket->Get(fw::String(server.url("/drip")), target().get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events,
                ElementsAre(Error(HTTPSocket::LostConnection), Error(HTTPSocket::LostConnection)));
}

// --- Progress of downloads whose length does not fit the event's 32 bits.

struct LengthCase {
    char const* name;
    uint64_t length;  // announced
    unsigned shift;   // both counts are divided by 2^shift
};

class HTTPLongDownloadTest : public HTTPSocketTest, public ::testing::WithParamInterface<LengthCase> {};

// Received and total are both shifted right by the smallest amount that brings the total under
// 2^31. The ratio between them stays right for a progress bar. 2147483648 >> 1 = 1073741824.
// 4831838208 >> 1 is still 2415919104, too big, so the shift is 2, giving 1207959552. 2^40 needs a
// shift of 10, since a shift of 9 leaves 2^31.
TEST_P(HTTPLongDownloadTest, ProgressCountsAreScaledTogether)
{
    LengthCase const& c = GetParam();
    // The first 200 kB of the announced body, then the server hangs up.
    server.route("/big", {Step::Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.length) +
                                     "\r\n\r\n" + Pattern(200000))});
    socket->Get(fw::String(server.url("/big")), target().get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::LostConnection)));
    ASSERT_FALSE(recorder->progress.empty());
    uint64_t received = 0;
    for (auto const& p : recorder->progress) {
        received += p.piece.size();
        EXPECT_EQ(p.total, static_cast<int32_t>(c.length >> c.shift));
        // The shift is applied to the running byte count at each event, not to each piece on its
        // own, so rounding never builds up.
        EXPECT_EQ(p.received, static_cast<int32_t>(received >> c.shift));
    }
    EXPECT_EQ(received, 200000u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, HTTPLongDownloadTest, ::testing::Values(
    LengthCase{"JustFits", 2147483647u, 0},
    LengthCase{"TwoGiB", 2147483648u, 1},
    LengthCase{"FourAndAHalfGiB", 4831838208u, 2},
    LengthCase{"OneTiB", 1099511627776u, 10}),
    [](auto const& info) { return std::string(info.param.name); });

// --- A download that goes on from a part kept in its file.

std::string const kWhole = Pattern(300 * 1024);
// 100 KiB = 102400 bytes is kept out of a 300 KiB = 307200-byte whole, so the rest is 204800
// bytes, from 102400 to 307199.
constexpr size_t kKept = 100 * 1024;

// Builds a 206 with the given Content-Range. withLength adds a Content-Length equal to the body's
// size.
std::string Partial(std::string const& contentRange, std::string const& body, bool withLength = true)
{
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: " + contentRange + "\r\n" +
           (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") + "\r\n" + body;
}

std::string const kRestRange = "bytes 102400-307199/307200";

struct ResumeCase {
    char const* name;
    std::string answer;
    std::string error;  // empty: the download completes
    std::string file;   // what the file holds at the end
    std::vector<std::string> answers = {}; // HeadersReceived: the answer whose body is kept
};

std::string const kRest = kWhole.substr(kKept);
// The file's part is followed by bytes no answer may leave behind.
std::string const kPartAndJunk = kWhole.substr(0, kKept) + "junk past the part";

// The chunk size 32000 is hexadecimal for 204800, so the rest arrives as one chunk. Without a
// length, the rest cut off at 1000 bytes leaves the part plus those bytes, with the junk gone, and
// ends as LostConnection. Every answer whose range doesn't fit, or that is refused or busy, leaves
// the file exactly as it was, junk included.
std::vector<ResumeCase> const kResume = {
    {"RestIsWrittenAfterThePart", Partial(kRestRange, kRest), "", kWhole, {"headers 206"}},
    {"RestWithoutALength", Partial(kRestRange, kRest, false), "", kWhole, {"headers 206"}},
    {"RestChunked", "HTTP/1.1 206 Partial Content\r\nContent-Range: " + kRestRange +
                        "\r\nTransfer-Encoding: chunked\r\n\r\n" + "32000\r\n" + kRest + "\r\n0\r\n\r\n",
     "", kWhole, {"headers 206"}},
    {"RestCutShortWithoutALength", Partial(kRestRange, kRest.substr(0, 1000), false), Error(HTTPSocket::LostConnection),
     kWhole.substr(0, kKept + 1000), {"headers 206"}},
    // The server ignored the range, or the body changed: the file starts over.
    {"WholeBodyStartsTheFileOver", Response(200, "OK", "a new body"), "", "a new body", {"headers 200"}},
    // Nothing of these is written, and the part stays as it was.
    {"RangeNotSatisfiable", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */307200\r\n\r\n",
     Error(HTTPSocket::RangeError), kPartAndJunk},
    {"RestFromElsewhere", Partial("bytes 102401-307199/307200", kRest.substr(1)), Error(HTTPSocket::RangeError),
     kPartAndJunk},
    {"RestOfAnotherLength", Partial("bytes 102400-307200/307201", kRest + "x"), Error(HTTPSocket::RangeError),
     kPartAndJunk},
    {"NotToTheEnd", Partial("bytes 102400-307198/307200", kRest.substr(1)), Error(HTTPSocket::RangeError),
     kPartAndJunk},
    {"LengthOtherThanTheRange", Partial(kRestRange, kRest.substr(1)), Error(HTTPSocket::RangeError), kPartAndJunk},
    {"NoContentRange", "HTTP/1.1 206 Partial Content\r\nContent-Length: 204800\r\n\r\n" + kRest,
     Error(HTTPSocket::RangeError), kPartAndJunk},
    {"SeveralRanges", "HTTP/1.1 206 Partial Content\r\nContent-Type: multipart/byteranges; boundary=X\r\n\r\n--X",
     Error(HTTPSocket::RangeError), kPartAndJunk},
    {"NotFound", Response(404, "Not Found", "no"), Error(HTTPSocket::RefusedError), kPartAndJunk},
    {"Busy", Response(503, "Service Unavailable", ""), Error(HTTPSocket::TryLaterError), kPartAndJunk},
};

class HTTPResumeTest : public HTTPSocketTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(HTTPResumeTest, AsksForTheRestAndKeepsOnlyWhatFits)
{
    ResumeCase const& c = GetParam();
    server.route("/file", {Step::Send(c.answer)});
    auto file = target();
    // The file holds the kept part followed by junk. Only a fitting 206 may write past the part,
    // and it must drop the junk.
    scratch.write("download.bin", kPartAndJunk);
    // When the answer is announced, nothing of its body is in the file yet.
    std::string seen;
    // This records the file as it stands at HeadersReceived. For a 206 it must already be cut back
    // to the part, and for a 200 it must already be empty.
    recorder->headersHook = [&] { seen = ReadFile(file->path()); };

    socket->Get(fw::String(server.url("/file")), file.get(),
                {.resume = HTTPSocket::Resume{kKept, kWhole.size(), "\"5f-4b000\""}});
    EXPECT_EQ(run(), 0);

    // On success the expected status comes from the row's own answer. Characters 9 to 11 of
    // "HTTP/1.x NNN ..." are the three status digits.
    EXPECT_THAT(recorder->events, ElementsAre(c.error.empty() ? "download " + server.url("/file") + " " +
                                                                    c.answer.substr(9, 3)
                                                              : c.error));
    EXPECT_THAT(recorder->answers, ::testing::ElementsAreArray(c.answers));
    EXPECT_TRUE(ReadFile(file->path()) == c.file) << ReadFile(file->path()).size();
    if (!c.answers.empty()) {
        EXPECT_EQ(seen, c.answers[0] == "headers 206" ? kWhole.substr(0, kKept) : "");
    }
    // Progress counts the part in when the rest is written after it: a bar
    // fed with it goes on from where it stood.
    bool const rest = c.answers == std::vector<std::string>{"headers 206"};
    std::string const written = c.file.substr(rest ? kKept : 0);
    size_t sum = rest ? kKept : 0;
    for (auto const& p : recorder->progress) {
        sum += p.piece.size();
        EXPECT_EQ(p.received, int32_t(sum));
        // For a resumed download the total is 307200. For a 200 that starts over, it is the length
        // of the new body.
        EXPECT_EQ(p.total, rest ? int32_t(kWhole.size()) : int32_t(written.size()));
    }
    // The bytes reported beyond the part equal what was written after it. When no answer was kept
    // (an error before the body), nothing is reported.
    EXPECT_EQ(sum - (rest ? kKept : 0), c.answers.empty() ? 0 : written.size());
    ASSERT_EQ(server.requests().size(), 1u);
    // The request asks for everything from byte 102400 on, and sends the validator as If-Range, so
    // a changed body comes back whole as a 200 instead of as a part.
    EXPECT_THAT(server.requests()[0], ::testing::HasSubstr("\r\nRange: bytes=102400-\r\nIf-Range: \"5f-4b000\"\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Resume, HTTPResumeTest, ::testing::ValuesIn(kResume),
                         [](auto const& info) { return std::string(info.param.name); });

struct NoPartCase {
    char const* name;
    HTTPSocket::Resume resume;
};

class HTTPNoPartTest : public HTTPSocketTest, public ::testing::WithParamInterface<NoPartCase> {};

TEST_P(HTTPNoPartTest, IsAnOrdinaryDownload)
{
    server.route("/file", {Step::Send(Response(200, "OK", "whole"))});
    auto file = target();
    scratch.write("download.bin", "old content that must not survive");
    // Each row gives a Resume that cannot or must not be used. The file is then rewritten from
    // scratch and the request carries no Range or If-Range.
    socket->Get(fw::String(server.url("/file")), file.get(), {.resume = GetParam().resume});
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre("download " + server.url("/file") + " 200"));
    EXPECT_EQ(ReadFile(file->path()), "whole");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_THAT(server.requests()[0], ::testing::Not(::testing::HasSubstr("Range")));
}

// Resuming is skipped when there is nothing kept, nothing left to fetch, no validator, or a
// validator containing a line break that could add a header of its own.
INSTANTIATE_TEST_SUITE_P(NoPart, HTTPNoPartTest, ::testing::Values(
    NoPartCase{"Nothing", {0, 100, "\"v\""}},
    NoPartCase{"AllOfIt", {100, 100, "\"v\""}},
    NoPartCase{"MoreThanAll", {101, 100, "\"v\""}},
    NoPartCase{"NoValidator", {10, 100, ""}},
    NoPartCase{"ValidatorThatIsNoHeader", {10, 100, "\"v\"\r\nX-Injected: 1"}}),
    [](auto const& info) { return std::string(info.param.name); });

// The 302 itself comes from the first place, and the followed request must repeat the same Range
// and If-Range. The download event reports 206 with the URL first asked for.
TEST_F(HTTPSocketTest, ARedirectedResumeAsksTheNewPlaceForTheRestToo)
{
    server.route("/file", {Step::Send("HTTP/1.0 302 Found\r\nLocation: /moved\r\n\r\n")});
    server.route("/moved", {Step::Send(Partial(kRestRange, kRest))});
    auto file = target();
    scratch.write("download.bin", kWhole.substr(0, kKept));
    socket->Get(fw::String(server.url("/file")), file.get(), {.resume = HTTPSocket::Resume{kKept, kWhole.size(), "\"v\""}});
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre("download " + server.url("/file") + " 206"));
    EXPECT_TRUE(ReadFile(file->path()) == kWhole);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_THAT(server.requests()[1], ::testing::HasSubstr("\r\nRange: bytes=102400-\r\nIf-Range: \"v\"\r\n"));
}


// --- Downloads whose length is known beforehand (an update's signed size).

struct KnownLengthCase {
    char const* name;
    std::string sent; // then the server closes the connection
    uint64_t known;
    std::string outcome; // "download" or the error
    int32_t total;       // what every progress event says
};

std::vector<KnownLengthCase> const kKnownLengths = {
    // Without a length, the end of the connection short of the known length
    // is a cut, not the end of the body.
    {"NoLengthCutShort", Response(200, "OK", Pattern(150 * 1024), false), 200 * 1024,
     Error(HTTPSocket::LostConnection), 200 * 1024},
    {"NoLengthWhole", Response(200, "OK", Pattern(150 * 1024), false), 150 * 1024, "download", 150 * 1024},
    // Longer or announced otherwise: it downloads, and its reader sees the
    // size that does not match.
    {"NoLengthLonger", Response(200, "OK", Pattern(150 * 1024), false), 100 * 1024, "download", 100 * 1024},
    {"AnnouncedLengthWins", Response(200, "OK", Pattern(1000)), 5000, "download", 1000},
};

class HTTPKnownLengthTest : public HTTPSocketTest, public ::testing::WithParamInterface<KnownLengthCase> {};

// expectedLength stands in for an announced length only when the answer gives none. Both the total
// in progress events and the test for a cut connection follow it, while an announced
// Content-Length takes precedence.
TEST_P(HTTPKnownLengthTest, AShortBodyWithoutALengthIsACut)
{
    KnownLengthCase const& c = GetParam();
    server.route("/file", {Step::Send(c.sent)});
    HTTPSocket::DownloadOptions options;
    options.expectedLength = c.known;
    socket->Get(fw::String(server.url("/file")), target().get(), options);
    EXPECT_EQ(run(), 0);
    std::string const outcome = c.outcome == "download" ? "download " + server.url("/file") + " 200" : c.outcome;
    EXPECT_THAT(recorder->events, ElementsAre(outcome));
    ASSERT_FALSE(recorder->progress.empty());
    for (auto const& p : recorder->progress)
        EXPECT_EQ(p.total, c.total);
}

INSTANTIATE_TEST_SUITE_P(Lengths, HTTPKnownLengthTest, ::testing::ValuesIn(kKnownLengths),
                         [](auto const& info) { return std::string(info.param.name); });

// --- A tap on the download (an update's hash) sees the whole body, however
// it is framed, before the download completes.

class HTTPTapTest : public HTTPSocketTest, public ::testing::WithParamInterface<ResponseCase> {};

// The tap sees the decoded body (the chunked row gives "hello world") and must have seen all of it
// by the time DownloadComplete fires, whatever framing the answer used.
TEST_P(HTTPTapTest, TheTapHasSeenTheWholeBodyWhenTheDownloadCompletes)
{
    ResponseCase const& c = GetParam();
    server.route("/file", {Step::Send(c.response)});
    // The tap and the completion handler each take this lock before touching tapped. The tap can
    // then run on a thread other than the one running the handler.
    std::mutex mutex;
    std::string tapped, tappedAtCompletion;
    HTTPSocket::DownloadOptions options;
    options.tap = [&](char const* bytes, size_t length) {
        std::lock_guard<std::mutex> lock(mutex);
        tapped.append(bytes, length);
    };
    recorder->downloadHook = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        tappedAtCompletion = tapped;
    };
    auto file = target();
    socket->Get(fw::String(server.url("/file")), file.get(), options);
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre("download " + server.url("/file") + " 200"));
    EXPECT_TRUE(tappedAtCompletion == c.body) << tappedAtCompletion.size() << " of " << c.body.size();
    EXPECT_TRUE(ReadFile(file->path()) == c.body);
}

// contentLength is 0 in these rows because this suite never reads it.
INSTANTIATE_TEST_SUITE_P(Bodies, HTTPTapTest, ::testing::Values(
    ResponseCase{"WithALength", Response(200, "OK", Pattern(300 * 1024)), 200, Pattern(300 * 1024), 0},
    ResponseCase{"WithoutALength", Response(200, "OK", Pattern(300 * 1024), false), 200, Pattern(300 * 1024), 0},
    ResponseCase{"Chunked", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 200, "hello world", 0}),
    [](auto const& info) { return std::string(info.param.name); });

// --- What goes over the wire.

TEST_F(HTTPSocketTest, SendsAnHTTP10GetWithExactlyTheseHeaders)
{
    // The route has no fragment. The request for the URL with "#top" must still hit it, because
    // the fragment is never sent.
    server.route("/dir/version.txt?from=1.2", {Step::Send(Response(200, "OK", "x"))});
    socket->Get(fw::String(server.url("/dir/version.txt?from=1.2#top")));
    EXPECT_EQ(run(), 0);
    socket->Get(fw::String(server.url("/dir/version.txt?from=1.2")), target().get());
    EXPECT_EQ(run(), 0);

    std::string const expected = "GET /dir/version.txt?from=1.2 HTTP/1.0\r\n"
                                 "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
                                 "Accept: */*\r\n"
                                 "Accept-Language: en\r\n"
                                 "\r\n";
    // Both modes send the same bytes: an HTTP/1.0 GET and a Host header with the port, since the
    // port is not 80, followed by Accept and Accept-Language and nothing else.
    EXPECT_THAT(server.requests(), ElementsAre(expected, expected));
}

// --- URLs.

struct URLCase {
    char const* name;
    char const* url;
    char const* host;
    uint16_t port;
    char const* path;
    char const* hostHeader;
};

// Uses no fixture, because ParseURL is called directly and needs no loop, server or socket.
class HTTPURLTest : public ::testing::TestWithParam<URLCase> {};

TEST_P(HTTPURLTest, ParsesHostPortAndPath)
{
    URLCase const& c = GetParam();
    auto parsed = HTTPSocket::ParseURL(c.url);
    auto const* target = std::get_if<HTTPSocket::Target>(&parsed);
    ASSERT_NE(target, nullptr) << c.url;
    EXPECT_EQ(target->host, c.host);
    EXPECT_EQ(target->port, c.port);
    EXPECT_EQ(target->path, c.path);
    EXPECT_EQ(target->hostHeader, c.hostHeader);
}

// The scheme is matched without regard to case, but the host keeps its case. Port 80 is left out
// of the Host header and any other port is kept in it. A URL with no path, or with only a query,
// gets the path "/".
INSTANTIATE_TEST_SUITE_P(Valid, HTTPURLTest, ::testing::Values(
    URLCase{"DefaultPort", "http://updates.example.com/game/version.txt", "updates.example.com", 80,
            "/game/version.txt", "updates.example.com"},
    URLCase{"PortQueryFragment", "HTTP://Host:8080/a/b?x=1#frag", "Host", 8080, "/a/b?x=1", "Host:8080"},
    URLCase{"Port80", "http://host:80/", "host", 80, "/", "host"},
    URLCase{"HighestPort", "http://host:65535/p", "host", 65535, "/p", "host:65535"},
    URLCase{"NoPath", "http://host", "host", 80, "/", "host"},
    URLCase{"QueryOnly", "http://host?q", "host", 80, "/?q", "host"}),
    [](auto const& info) { return std::string(info.param.name); });

struct BadURLCase {
    char const* name;
    std::string url;
    HTTPSocket::ErrorCode error;
};

class HTTPBadURLTest : public HTTPSocketTest, public ::testing::WithParamInterface<BadURLCase> {};

// Get does not report a bad URL straight away. The error comes from the loop like any other
// outcome, and nothing reaches the server.
TEST_P(HTTPBadURLTest, RaisesTheErrorFromTheLoop)
{
    BadURLCase const& c = GetParam();
    auto parsed = HTTPSocket::ParseURL(c.url);
    ASSERT_TRUE(std::holds_alternative<HTTPSocket::ErrorCode>(parsed));
    EXPECT_EQ(std::get<HTTPSocket::ErrorCode>(parsed), c.error);

    socket->Get(fw::String(c.url));
    EXPECT_THAT(recorder->events, IsEmpty());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(c.error)));
    EXPECT_THAT(server.requests(), IsEmpty());
}

// Every malformed URL is reported as NameResolutionError, while each port that is empty, not a
// number, zero, negative or above 65535 is reported as InvalidPortError.
INSTANTIATE_TEST_SUITE_P(Bad, HTTPBadURLTest, ::testing::Values(
    BadURLCase{"Empty", "", HTTPSocket::NameResolutionError},
    BadURLCase{"Https", "https://127.0.0.1/v.txt", HTTPSocket::NameResolutionError},
    BadURLCase{"NoScheme", "127.0.0.1/v.txt", HTTPSocket::NameResolutionError},
    BadURLCase{"NoHost", "http:///v.txt", HTTPSocket::NameResolutionError},
    BadURLCase{"UserInfo", "http://user@127.0.0.1/v.txt", HTTPSocket::NameResolutionError},
    BadURLCase{"Blank", "http://127.0.0.1/a b", HTTPSocket::NameResolutionError},
    BadURLCase{"HeaderInjection", "http://127.0.0.1/v.txt\r\nX-Evil: 1", HTTPSocket::NameResolutionError},
    BadURLCase{"PortNotANumber", "http://127.0.0.1:http/", HTTPSocket::InvalidPortError},
    BadURLCase{"PortEmpty", "http://127.0.0.1:/", HTTPSocket::InvalidPortError},
    BadURLCase{"PortZero", "http://127.0.0.1:0/", HTTPSocket::InvalidPortError},
    BadURLCase{"PortTooBig", "http://127.0.0.1:65536/", HTTPSocket::InvalidPortError},
    BadURLCase{"PortNegative", "http://127.0.0.1:-1/", HTTPSocket::InvalidPortError}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(HTTPSocketTest, BadURLLeavesTheTargetFileAlone)
{
    // The file already holds an earlier version, which a request that never starts must leave
    // untouched.
    auto file = fw::New<fw::FolderItem>(scratch.write("download.bin", "previous version"));
    socket->Get(fw::String("http://127.0.0.1:0/v.txt"), file.get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::InvalidPortError)));
    EXPECT_EQ(ReadFile(file->path()), "previous version");
}

// --- Target files that cannot be written.

struct UnwritableCase {
    char const* name;
    std::function<std::string(ScratchFolder const&)> prepare; // returns the target path
    int error;                                                // why, as the socket reports it
};

class HTTPUnwritableTest : public HTTPSocketTest, public ::testing::WithParamInterface<UnwritableCase> {};

// Unlike other errors, FileError fires synchronously inside Get, before the loop runs. After that
// a short run must bring no further events and no request, and the file behind the link must be
// unchanged.
TEST_P(HTTPUnwritableTest, GetToFileRaisesFileErrorBeforeReturning)
{
    server.route("/file", {Step::Send(Response(200, "OK", "body"))});
    std::string const path = GetParam().prepare(scratch);
    std::string const before = ReadFile(scratch / "precious");

    socket->Get(fw::String(server.url("/file")), fw::New<fw::FolderItem>(path).get());
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::FileError)));
    EXPECT_EQ(socket->fileErrorCode(), GetParam().error);

    recorder->events.clear();
    quitSoon();
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, IsEmpty());
    EXPECT_THAT(server.requests(), IsEmpty());
    EXPECT_EQ(ReadFile(scratch / "precious"), before);
}

// Each row's errno comes from opening its path. A symlink as the target gives ELOOP, so the link
// is refused and not followed to the file it points at.
INSTANTIATE_TEST_SUITE_P(Targets, HTTPUnwritableTest, ::testing::Values(
    UnwritableCase{"MissingFolder", [](ScratchFolder const& s) { return s / "missing/download.bin"; }, ENOENT},
    UnwritableCase{"Folder", [](ScratchFolder const& s) {
        ::mkdir((s / "folder").c_str(), 0755);
        return s / "folder";
    }, EISDIR},
    UnwritableCase{"LinkToFile", [](ScratchFolder const& s) {
        s.write("precious", "must stay");
        ::symlink((s / "precious").c_str(), (s / "link").c_str());
        return s / "link";
    }, ELOOP}),
    [](auto const& info) { return std::string(info.param.name); });

// --- A file that cannot take what arrives (a full disk): whatever ends the
// connection afterwards, the write error is what the socket reports, with
// its reason, so that nobody mistakes it for a network fault and retries.

struct FullCase {
    char const* name;
    std::vector<Step> steps;
};

std::vector<FullCase> const kFull = {
    {"BodyComplete", {Step::Send(Response(200, "OK", Pattern(300 * 1024)))}},
    {"DroppedAfterOnePiece", {Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + Pattern(3000))}},
    {"StalledAfterOnePiece",
     {Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + Pattern(3000)), Step::Wait(1)}},
};

class HTTPFullFileTest : public HTTPSocketTest, public ::testing::WithParamInterface<FullCase> {};

// Writes to /dev/full fail with ENOSPC. Whether the body then completes, the connection drops or
// the server stalls past the 200 ms idle limit, FileError must be the one event raised.
TEST_P(HTTPFullFileTest, AWriteErrorIsAFileErrorWithItsReason)
{
    socket->setIdleLimit(std::chrono::milliseconds(200));
    server.route("/file", GetParam().steps);
    socket->Get(fw::String(server.url("/file")), fw::New<fw::FolderItem>("/dev/full").get());
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre(Error(HTTPSocket::FileError)));
    EXPECT_EQ(socket->fileErrorCode(), ENOSPC);
}

INSTANTIATE_TEST_SUITE_P(Full, HTTPFullFileTest, ::testing::ValuesIn(kFull),
                         [](auto const& info) { return std::string(info.param.name); });

// A null target throws right away from Get instead of raising an event.
TEST_F(HTTPSocketTest, GetToNilFileRaisesNilObjectException)
{
    try {
        socket->Get(fw::String(server.url("/file")), nullptr);
        FAIL() << "no exception";
    } catch (fw::Exception const& e) {
        EXPECT_TRUE(e.object().classInfo().isA(fw::NilObjectException::Class()));
    }
}

// --- Requests that are abandoned raise nothing more.

TEST_F(HTTPSocketTest, SecondGetAbandonsTheFirstBeforeItStarted)
{
    // The second Get comes before the loop runs, so the first download never starts. No progress
    // fires, and only the page event for the second URL is seen.
    server.route("/first", {Step::Send(Response(200, "OK", "first"))});
    server.route("/second", {Step::Send(Response(200, "OK", "second"))});
    socket->Get(fw::String(server.url("/first")), target().get());
    socket->Get(fw::String(server.url("/second")));
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre("page " + server.url("/second") + " 200"));
    EXPECT_EQ(recorder->body, "second");
    EXPECT_THAT(recorder->progress, IsEmpty());
}

TEST_F(HTTPSocketTest, GetFromAProgressEventAbandonsTheDownloadInFlight)
{
    // The first download stalls after its first piece; its handler starts
    // another Get, after which the stalled one must stay silent even when
    // the rest of its body is sent.
    server.route("/big", {Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + Pattern(1000)),
                          Step::Wait(1), Step::Send(Pattern(99000))});
    server.route("/next", {Step::Send(Response(200, "OK", "next"))});
    // This runs on the first piece only. The handler starts the new Get first, then opens gate 1
    // so the server sends the rest of "/big". The abandoned download must then report no second
    // piece and no completion.
    recorder->progressHook = [&](HTTPSocket& s) {
        if (recorder->progress.size() == 1) {
            s.Get(fw::String(server.url("/next")));
            server.open(1);
        }
    };
    socket->Get(fw::String(server.url("/big")), target().get());
    EXPECT_EQ(run(), 0);

    EXPECT_THAT(recorder->events, ElementsAre("page " + server.url("/next") + " 200"));
    EXPECT_EQ(recorder->progress.size(), 1u);
}

// once the server has the request, the socket is dropped and the gate opened so the late answer is
// really sent; the loop stops a little after the server finishes, giving any stray event time to
// show.
TEST_F(HTTPSocketTest, DestroyedSocketRaisesNothing)
{
    server.route("/slow", {Step::Wait(1), Step::Send(Response(200, "OK", "too late"))});
    socket->Get(fw::String(server.url("/slow")), target().get());
    when([&] { return server.requests().size() == 1; }, [&] {
        socket = nullptr;
        server.open(1);
        when([&] { return server.finished() == 1; }, [] { quitSoon(); });
    });
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, IsEmpty());
    EXPECT_THAT(recorder->progress, IsEmpty());
}

TEST_F(HTTPSocketTest, NewGetFromTheLastEventStartsAfresh)
{
    // Each run ends with an event, after which the socket must accept another Get and complete it
    // as new.
    server.route("/one", {Step::Send(Response(200, "OK", "one"))});
    server.route("/two", {Step::Send(Response(200, "OK", "two"))});
    socket->Get(fw::String(server.url("/one")));
    EXPECT_EQ(run(), 0);
    socket->Get(fw::String(server.url("/two")));
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(recorder->events, ElementsAre("page " + server.url("/one") + " 200",
                                              "page " + server.url("/two") + " 200"));
}

// --- The class as the plug-in host sees it.

TEST(HTTPSocketClass, EventIndexesMatchTheEnum)
{
    // The first five events come from the base classes, which is why "Connected" and "Error" each
    // appear twice at different indexes with different signatures. Thirteen events are registered
    // in all.
    struct Expected {
        int index;
        char const* name;
        char const* signature;
    };
    Expected const events[] = {
        {HTTPSocket::DataAvailableEvent, "DataAvailable", "( SocketCore )"},
        {HTTPSocket::SocketErrorEvent, "Error", "( SocketCore, Int32 )"},
        {HTTPSocket::SendCompleteEvent, "SendComplete", "( SocketCore, Boolean )"},
        {HTTPSocket::TCPConnectedEvent, "Connected", "( TCPSocket )"},
        {HTTPSocket::SendProgressEvent, "SendProgress", "( TCPSocket, Int32, Int32 )"},
        {HTTPSocket::AuthenticationRequiredEvent, "AuthenticationRequired", "( HTTPSocket, String, String, String )"},
        {HTTPSocket::ConnectedEvent, "Connected", "( HTTPSocket )"},
        {HTTPSocket::DownloadCompleteEvent, "DownloadComplete",
         "( HTTPSocket, String, Int32, InternetHeaders, FolderItem )"},
        {HTTPSocket::ErrorEvent, "Error", "( HTTPSocket, Int32 )"},
        {HTTPSocket::HeadersReceivedEvent, "HeadersReceived", "( HTTPSocket, InternetHeaders, Int32 )"},
        {HTTPSocket::PageReceivedEvent, "PageReceived", "( HTTPSocket, String, Int32, InternetHeaders, String )"},
        {HTTPSocket::ProxyAuthenticationRequiredEvent, "ProxyAuthenticationRequired",
         "( HTTPSocket, String, String, String )"},
        {HTTPSocket::ReceiveProgressEvent, "ReceiveProgress", "( HTTPSocket, Int32, Int32, String )"},
    };
    fw::ClassInfo const& info = HTTPSocket::Class();
    ASSERT_EQ(info.eventCount(), 13);
    for (auto const& e : events) {
        ASSERT_NE(info.event(e.index), nullptr) << e.name;
        EXPECT_EQ(info.event(e.index)->name, e.name) << e.index;
        EXPECT_EQ(info.event(e.index)->signature, e.signature) << e.index;
    }
}

TEST(HTTPSocketClass, PropertiesAreFieldsOfTheirDeclaredTypes)
{
    // Each property is written and read back through ClassInfo by name. The last two checks
    // confirm that Address and Port write the socket's own address_ and port_ fields.
    auto socket = fw::New<HTTPSocket>();
    fw::ClassInfo const& info = socket->classInfo();
    struct Expected {
        char const* name;
        fw::PropertyType type;
        fw::Value value;
    };
    Expected const properties[] = {
        {"Address", fw::PropertyType::String, fw::String("example.com")},
        {"HTTPProxyAddress", fw::PropertyType::String, fw::String("proxy")},
        {"HTTPProxyPort", fw::PropertyType::Integer, int32_t(3128)},
        {"Port", fw::PropertyType::Integer, int32_t(8080)},
        {"Yield", fw::PropertyType::Boolean, true},
    };
    for (auto const& p : properties) {
        fw::PropertyInfo const* property = info.findProperty(p.name);
        ASSERT_NE(property, nullptr) << p.name;
        EXPECT_EQ(property->type, p.type) << p.name;
        property->set(*socket, p.value);
        EXPECT_EQ(property->get(*socket), p.value) << p.name;
    }
    EXPECT_EQ(socket->address_.str(), "example.com");
    EXPECT_EQ(socket->port_, 8080);
}

}
}
