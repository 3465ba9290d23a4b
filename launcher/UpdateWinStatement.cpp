// The update window's side of signed updates: before the archive, its signed
// statement is fetched (with the same back-off as the archive after network
// errors) and checked against the key built into the launcher; the archive
// is hashed as it arrives, and must have the statement's size and hash
// before the install may start. Whatever does not pass ends the update as
// every failed update ends, with nothing installed.

#include "UpdateWin.h"

#include "App.h"
#include "BuildTarget.h"
#include "Presenter.h"
#include "signing/ArchiveDigest.h"
#include "signing/UpdateKey.h"

#include <filesystem>
#include <optional>
#include <string>
#include <time.h>
#include <unistd.h>
#include <variant>

namespace tarnholt {

namespace {

int64_t SecondsSince1970()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

// A refusal that says there is no such file: no statement.
bool NotFound(std::string const& refusal) { return refusal == "404" || refusal.starts_with("404 "); }

}

fw::String UpdateWin::archiveURL() const
{
    return TheApp().dataPath + fw::String(kTargetMacOS ? "tarnholt_mac.zip" : "tarnholt_win.zip");
}

void UpdateWin::fetchStatement()
{
    fw::Ref<fw::HTTPSocket> socket = httpsocket1();
    fw::NonNil(socket);
    fw::CurrentPresenter().retryPending(*this, std::nullopt);
    socket->Get(archiveURL() + fw::String(".sig"));
}

void UpdateWin::httpsocket1_PageReceived(fw::HTTPSocket*, fw::String, int32_t, fw::InternetHeaders*, fw::String body)
{
    if (statement_ || isDownloaded)
        return;
    auto checked = CheckStatement(body.view(), kUpdatePublicKey, TheApp().newVersion, SecondsSince1970());
    if (auto const* message = std::get_if<std::string>(&checked)) {
        failUpdate(*message);
        return;
    }
    statement_ = std::get<UpdateStatement>(std::move(checked));
    startDownload();
}

void UpdateWin::statementError(int32_t code)
{
    // More than the socket keeps in memory is far past any statement.
    if (code == fw::HTTPSocket::OutOfMemoryError) {
        failUpdate(kSignatureNotValid);
        return;
    }
    fw::HTTPSocket& socket = fw::NonNil(httpsocket1());
    if (code == fw::HTTPSocket::RefusedError) {
        failUpdate(NotFound(socket.refusal()) ? std::string(kUpdateNotSigned)
                                              : "The server refused the update: " + socket.refusal());
        return;
    }
    std::optional<uint32_t> const retryAfter =
        code == fw::HTTPSocket::TryLaterError ? socket.retryAfter() : std::nullopt;
    restartAfter(statementBackoff_.failed(0, retryAfter));
}

// One hash for the download across its attempts: it covers what the file
// holds, and goes on with what each attempt adds after it.
fw::HTTPSocket::DownloadOptions UpdateWin::checkedDownload()
{
    if (!digest_)
        digest_ = std::make_shared<ArchiveDigest>();
    fw::HTTPSocket::DownloadOptions options;
    options.tap = [digest = digest_](char const* bytes, size_t length) { digest->add(bytes, length); };
    options.expectedLength = statement_->size;
    options.resume = resume_->next();
    return options;
}

// Before the body of an answer goes into the file: the file holds nothing
// after a 200, the part kept after a 206. The hash goes on when it covers
// exactly that (the attempts before fed it); otherwise it starts again from
// what the file holds (what an earlier run left). Nothing is being fed
// meanwhile: the answer's body comes after.
void UpdateWin::hashKeptPart()
{
    std::string const path = fw::NonNil(target_).path();
    std::error_code ec;
    uint64_t const kept = std::filesystem::file_size(path, ec);
    if (!ec && digest_->size() == kept)
        return;
    digest_->restart();
    // A part that cannot be read leaves the hash short, and the check
    // before the install fails it.
    if (!ec && kept > 0)
        digest_->addFilePrefix(path, kept);
}

bool UpdateWin::downloadMatches()
{
    std::string const path = fw::NonNil(target_).path();
    std::error_code ec;
    uintmax_t const size = std::filesystem::file_size(path, ec);
    if (digest_ && !ec && size == statement_->size && digest_->size() == statement_->size &&
        digest_->hex() == statement_->sha256)
        return true;
    // A download that went on from a kept part may have kept what a power
    // cut spoiled, or been given the rest of another body under the same
    // name: it is fetched whole once more before it counts as not matching.
    if (resume_ && resume_->wentOn() && !wholeRetried_) {
        wholeRetried_ = true;
        resume_->startOver();
        isDownloaded = false;
        fw::NonNil(Timer2()).setMode(fw::Timer::ModeMultiple);
        startDownload();
        return false;
    }
    // Never installed, and never taken for the archive later.
    if (resume_)
        resume_->discard();
    ::unlink(path.c_str());
    failUpdate(kDownloadDoesNotMatch);
    return false;
}

}
