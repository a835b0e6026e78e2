/*
 * Performs one blocking HTTP download with libcurl and feeds it to the caller's callbacks on the
 * calling thread. Header lines are collected first, the response is handed over once before the
 * first body bytes, and the body then follows in pieces. The C callbacks share one state object,
 * where they note a stop, a refusal or an exception and abort the transfer. After the transfer
 * ends, these notes decide the outcome before libcurl's own result code does.
 */
#include "AurenStorage/Models/CurlFetch.hpp"

#include <curl/curl.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

namespace {

void curlFetchInitialiseLibrary() {
    static std::once_flag once;
    // If the setup throws, the once flag stays unset and the next download tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw AurenError::unavailable("The download library could not be set up.");
        }
    });
}

struct CurlFetchEasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

// The state one transfer's callbacks share.
struct CurlFetchTransfer {
    CURL* handle = nullptr;
    // These point at the caller's functions, which have to live until the transfer ends;
    // curlFetchRun guarantees this by blocking.
    const std::function<bool(const HubResponse&)>* onResponse = nullptr;
    const std::function<void(std::string_view)>* onBody = nullptr;
    std::stop_token token;
    std::optional<std::string> contentRange;
    std::optional<std::string> link;
    bool answered = false;
    // The three ways a callback ends the transfer early are kept apart here, since libcurl reports
    // them merely as an aborted transfer.
    bool declined = false;
    bool stopped = false;
    std::exception_ptr failure;

    // Meant for use once the headers are in. HTTP error statuses arrive here like any other,
    // because libcurl is not told to fail on them.
    HubResponse response() const {
        HubResponse response;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        curl_off_t length = -1;
        // libcurl gives -1 when the server sent no length; `contentLength` is then left untouched.
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
            response.contentLength = static_cast<std::int64_t>(length);
        }
        response.contentRange = contentRange;
        response.link = link;
        return response;
    }

    // Hands the answer over once; false when the caller declined it.
    bool answer() {
        if (!answered) {
            // Set before the call, so a callback that throws is not called a second time.
            answered = true;
            declined = !(*onResponse)(response());
        }
        return !declined;
    }
};

// Header lines arrive with their line ending: " bytes 5-9/10\r\n" becomes "bytes 5-9/10".
std::string curlFetchTrimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return std::string(text);
}

bool curlFetchStartsCaseless(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only ASCII letters are folded, so the match does not depend on the locale; header names
        // differ in case between servers and HTTP versions.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

extern "C" size_t curlFetchHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<CurlFetchTransfer*>(context);
    // libcurl does not end the line with a null byte, so its length has to come from the sizes.
    const std::string_view line(data, size * count);
    // Each answer (a redirect's, then the final one's) starts with its status line.
    if (line.starts_with("HTTP/")) {
        // Values from a redirect's answer are dropped here, so that the response describes the
        // final answer alone.
        transfer->contentRange.reset();
        transfer->link.reset();
    } else if (curlFetchStartsCaseless(line, "link:")) {
        // Several "Link" lines are one list.
        const std::string value = curlFetchTrimmed(line.substr(std::strlen("link:")));
        // Lines with the values A and B give "A, B", the same as one line listing both.
        transfer->link = transfer->link ? *transfer->link + ", " + value : value;
    } else if (curlFetchStartsCaseless(line, "content-range:")) {
        transfer->contentRange = curlFetchTrimmed(line.substr(std::strlen("content-range:")));
    }
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

extern "C" size_t curlFetchBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<CurlFetchTransfer*>(context);
    const size_t length = size * count;
    // An exception must not travel through libcurl's C code, so it is stored here and rethrown
    // once the transfer has returned.
    try {
        if (transfer->token.stop_requested()) {
            transfer->stopped = true;
            // Taking fewer bytes than offered tells libcurl to abort; the flag records that this
            // was a cancellation.
            return 0;
        }
        if (!transfer->answer()) return 0;
        (*transfer->onBody)(std::string_view(data, length));
        return length;
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0;
    }
}

// libcurl calls this regularly even while no data arrives, so a stop request is noticed during
// connecting or a stall as well. A non-zero result aborts the transfer.
extern "C" int curlFetchProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<CurlFetchTransfer*>(context);
    if (!transfer->token.stop_requested()) return 0;
    transfer->stopped = true;
    return 1;
}

// curl_easy_setopt is variadic and converts nothing, so `Value` must be exactly the type the
// option expects; hence 1L and the casts to long at the calls.
template <class Value>
void curlFetchSet(CURL* handle, CURLoption option, Value value) {
    if (const CURLcode code = curl_easy_setopt(handle, option, value); code != CURLE_OK) {
        throw AurenError::unavailable(std::string("The download could not be set up: ") + curl_easy_strerror(code) +
                                      ".");
    }
}

void curlFetchRun(const CurlFetch& settings, const ModelFetchRequest& request,
                  const std::function<bool(const HubResponse&)>& onResponse,
                  const std::function<void(std::string_view)>& onBody, std::stop_token token) {
    // A stop requested beforehand ends the call before any network work.
    if (token.stop_requested()) throw CancellationError();
    curlFetchInitialiseLibrary();
    // The handle may write its error text until it is cleaned up, so the
    // text outlives it.
    char errorText[CURL_ERROR_SIZE] = {};
    const std::unique_ptr<CURL, CurlFetchEasyDeleter> handle(curl_easy_init());
    if (!handle) throw AurenError::unavailable("The download could not be set up.");
    CURL* const curl = handle.get();
    CurlFetchTransfer transfer;
    transfer.handle = curl;
    transfer.onResponse = &onResponse;
    transfer.onBody = &onBody;
    transfer.token = token;
    // An offset of 500 gives "500-", which asks for everything from byte 500 to the end.
    const std::string range = std::to_string(request.offset) + "-";

    curlFetchSet(curl, CURLOPT_URL, request.url.c_str());
    curlFetchSet(curl, CURLOPT_HTTPGET, 1L);
    curlFetchSet(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curlFetchSet(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curlFetchSet(curl, CURLOPT_MAXREDIRS, 10L);
    // Plain http is accepted for the first address only; a redirect to http fails the transfer.
    curlFetchSet(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curlFetchSet(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connect.count()));
    // There is no limit on the total time, as large files may take long. The transfer fails only
    // when its speed stays below one byte per second for the whole `stalled` period.
    curlFetchSet(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curlFetchSet(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stalled.count()));
    // Keeps libcurl from using signals for timeouts, which would be unsuitable in a program with
    // several threads.
    curlFetchSet(curl, CURLOPT_NOSIGNAL, 1L);
    curlFetchSet(curl, CURLOPT_USERAGENT, "Murmel");
    curlFetchSet(curl, CURLOPT_ERRORBUFFER, errorText);
    // A download from the start sends no range, so the server can give an ordinary full answer.
    if (request.offset > 0) curlFetchSet(curl, CURLOPT_RANGE, range.c_str());
    if (!request.bearerToken.empty()) {
        // Sent with the first request; libcurl keeps it from the other
        // hosts redirects lead to (CURLOPT_UNRESTRICTED_AUTH stays off).
        curlFetchSet(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BEARER));
        curlFetchSet(curl, CURLOPT_XOAUTH2_BEARER, request.bearerToken.c_str());
    }
    curlFetchSet(curl, CURLOPT_HEADERFUNCTION, &curlFetchHeader);
    curlFetchSet(curl, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    curlFetchSet(curl, CURLOPT_WRITEFUNCTION, &curlFetchBody);
    curlFetchSet(curl, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    // The progress callback is off by default; without this line a stop would go unnoticed while
    // no body data arrives.
    curlFetchSet(curl, CURLOPT_NOPROGRESS, 0L);
    curlFetchSet(curl, CURLOPT_XFERINFOFUNCTION, &curlFetchProgress);
    curlFetchSet(curl, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));

    const CURLcode result = curl_easy_perform(curl);
    // The order matters: an exception, a stop or a refusal also makes `result` an error, and would
    // be reported as a failed download if that were checked first.
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    // A stop requested just as the last bytes arrived still counts as a cancellation, even though
    // the transfer finished.
    if (transfer.stopped || token.stop_requested()) throw CancellationError();
    if (transfer.declined) return;
    if (result != CURLE_OK) {
        // libcurl does not fill the error buffer for every failure, so the general text for the
        // code stands in when it is empty.
        const std::string detail = errorText[0] != '\0' ? curlFetchTrimmed(errorText) : curl_easy_strerror(result);
        throw AurenError::unavailable("The download failed: " + detail + ".");
    }
    // A body-less answer reaches no body callback.
    transfer.answer();
}

}  // namespace

ModelFetch CurlFetch::fetch() const {
    // The settings are copied into the function, which may therefore outlive this object and does
    // not see later changes to it.
    return [settings = *this](const ModelFetchRequest& request,
                              const std::function<bool(const HubResponse&)>& onResponse,
                              const std::function<void(std::string_view)>& onBody, std::stop_token token) {
        curlFetchRun(settings, request, onResponse, onBody, std::move(token));
    };
}

}  // namespace auren
