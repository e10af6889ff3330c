/*
 * Translates libcurl results into URL-loading codes, and such codes into a description and an
 * Error object. Both translations scan constant tables from the top and stop at the first match,
 * so a code needs one row in each table at most. The number from urlErrorCodeForCurlCode() can go
 * straight to makeURLError(), which finds the text through urlErrorDescription(). Each non-zero
 * code in the curl table also has a description, and a new mapping needs both rows to keep that
 * so.
 */
#include "platform/net/URLError.h"

#include <curl/curl.h>

namespace platform {

namespace {

struct CurlMapping {
  CURLcode curl;
  // 0 for CURLE_OK, which stands for no error and has no row in kDescriptions.
  int64_t url;
};

// Every curl result that has a meaning for a caller; the rest count as unknown (-1).
constexpr CurlMapping kCurlTable[] = {
    {CURLE_OK, 0},
    {CURLE_UNSUPPORTED_PROTOCOL, kURLErrorUnsupportedURL},
    {CURLE_URL_MALFORMAT, kURLErrorBadURL},
    {CURLE_COULDNT_RESOLVE_PROXY, kURLErrorCannotFindHost},
    {CURLE_COULDNT_RESOLVE_HOST, kURLErrorCannotFindHost},
    {CURLE_COULDNT_CONNECT, kURLErrorCannotConnectToHost},
    {CURLE_WEIRD_SERVER_REPLY, kURLErrorBadServerResponse},
    {CURLE_REMOTE_ACCESS_DENIED, kURLErrorResourceUnavailable},
    {CURLE_HTTP2, kURLErrorNetworkConnectionLost},
    {CURLE_HTTP2_STREAM, kURLErrorNetworkConnectionLost},
    {CURLE_PARTIAL_FILE, kURLErrorNetworkConnectionLost},
    {CURLE_WRITE_ERROR, kURLErrorCannotWriteToFile},
    {CURLE_OPERATION_TIMEDOUT, kURLErrorTimedOut},
    {CURLE_RANGE_ERROR, kURLErrorBadServerResponse},
    {CURLE_ABORTED_BY_CALLBACK, kURLErrorCancelled},
    {CURLE_TOO_MANY_REDIRECTS, kURLErrorHTTPTooManyRedirects},
    {CURLE_GOT_NOTHING, kURLErrorNetworkConnectionLost},
    {CURLE_SEND_ERROR, kURLErrorNetworkConnectionLost},
    {CURLE_RECV_ERROR, kURLErrorNetworkConnectionLost},
    {CURLE_BAD_CONTENT_ENCODING, kURLErrorCannotDecodeContentData},
    {CURLE_FILE_COULDNT_READ_FILE, kURLErrorFileDoesNotExist},
    {CURLE_LOGIN_DENIED, kURLErrorUserAuthenticationRequired},
    {CURLE_SSL_CONNECT_ERROR, kURLErrorSecureConnectionFailed},
    {CURLE_SSL_CERTPROBLEM, kURLErrorSecureConnectionFailed},
    {CURLE_SSL_CIPHER, kURLErrorSecureConnectionFailed},
    {CURLE_SSL_ENGINE_NOTFOUND, kURLErrorSecureConnectionFailed},
    {CURLE_SSL_ENGINE_SETFAILED, kURLErrorSecureConnectionFailed},
    {CURLE_SSL_SHUTDOWN_FAILED, kURLErrorSecureConnectionFailed},
    {CURLE_PEER_FAILED_VERIFICATION, kURLErrorServerCertificateUntrusted},
    {CURLE_SSL_CACERT_BADFILE, kURLErrorServerCertificateUntrusted},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, kURLErrorServerCertificateUntrusted},
    {CURLE_SSL_INVALIDCERTSTATUS, kURLErrorServerCertificateUntrusted},
};

struct Description {
  int64_t code;
  std::string_view text;
};

// The kURLErrorUnknown row must stay first: urlErrorDescription() returns the text of row 0 for a
// code it does not find. Other rows may be in any order as long as no code appears twice.
constexpr Description kDescriptions[] = {
    {kURLErrorUnknown, "An unknown error occurred."},
    {kURLErrorCancelled, "cancelled"},
    {kURLErrorBadURL, "bad URL"},
    {kURLErrorTimedOut, "The request timed out."},
    {kURLErrorUnsupportedURL, "unsupported URL"},
    {kURLErrorCannotFindHost, "A server with the specified hostname could not be found."},
    {kURLErrorCannotConnectToHost, "Could not connect to the server."},
    {kURLErrorNetworkConnectionLost, "The network connection was lost."},
    {kURLErrorHTTPTooManyRedirects, "too many HTTP redirects"},
    {kURLErrorResourceUnavailable, "The requested resource is not available."},
    {kURLErrorBadServerResponse, "The server returned a bad response."},
    {kURLErrorUserAuthenticationRequired, "The server requires authentication."},
    {kURLErrorCannotDecodeContentData, "cannot decode content data"},
    {kURLErrorCannotParseResponse, "cannot parse response"},
    {kURLErrorRequestBodyStreamExhausted, "The request body could not be read."},
    {kURLErrorFileDoesNotExist, "The requested file does not exist."},
    {kURLErrorDataLengthExceedsMaximum, "The resource exceeds the maximum size allowed."},
    {kURLErrorCannotCreateFile, "cannot create file"},
    {kURLErrorCannotWriteToFile, "cannot write to file"},
    {kURLErrorCannotCloseFile, "cannot close file"},
    {kURLErrorSecureConnectionFailed, "A secure connection to the server cannot be made."},
    {kURLErrorServerCertificateUntrusted, "The certificate for this server is invalid."},
};

}  // namespace

// The parameter is a plain int, so the header can declare this without including curl. For
// example, CURLE_OPERATION_TIMEDOUT gives kURLErrorTimedOut. Success gives 0, which callers must
// test for before building an error.
int64_t urlErrorCodeForCurlCode(int curlCode) {
  for (const auto& entry : kCurlTable) {
    if (entry.curl == curlCode) return entry.url;
  }
  return kURLErrorUnknown;
}

// The view points into a string literal, so it stays valid for the whole run of the program and
// needs no copy. Code 0 gets the text for an unknown error, like a code that is not listed.
std::string_view urlErrorDescription(int64_t code) {
  for (const auto& entry : kDescriptions) {
    if (entry.code == code) return entry.text;
  }
  return kDescriptions[0].text;
}

ErrorPtr makeURLError(int64_t code, std::optional<std::string> failingURLString) {
  Dictionary info;
  info.set(Value(kLocalizedDescriptionKey), Value(urlErrorDescription(code)));
  // Without a URL the key is left out altogether, so a reader of the dictionary must expect it to
  // be absent. The string is stored as it came.
  if (failingURLString) info.set(Value(kFailingURLStringErrorKey), Value(std::move(*failingURLString)));
  return Error::make(std::string(kURLErrorDomain), code, Value(std::move(info)));
}

}  // namespace platform
