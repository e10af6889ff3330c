/*
 * Turns the protocol's calls into messages over the XPC connection. Calls without an answer go
 * through send(), the two unsigned getters through ask(), and getAnalyticEvent() unpacks its own
 * two-part reply. Each path asks unreachable() first, which also tells the error handler about a
 * missing connection.
 */
#include "app/ZelvoWebcamDaemonProxy.h"

using platform::Value;

// Call only after unreachable() has returned false: connection_ is used here without a check.
platform::XPCRemoteObjectProxy ZelvoWebcamDaemonProxy::proxy() const {
  return failed_ ? connection_->remoteObjectProxyWithErrorHandler(failed_) : connection_->remoteObjectProxy();
}

// Without a connection nothing can be sent: the error handler, when there is one, hears of it.
bool ZelvoWebcamDaemonProxy::unreachable() const {
  if (connection_) return false;
  if (failed_) failed_();
  return true;
}

void ZelvoWebcamDaemonProxy::send(std::string_view selector, Value::Array arguments) {
  if (!unreachable()) proxy().invoke(std::string(selector), std::move(arguments));
}

void ZelvoWebcamDaemonProxy::ask(std::string_view selector, UnsignedReply reply) {
  if (unreachable()) return;
  // The callback carries its own copies of what it needs and never touches the proxy, which may be
  // gone when the answer comes.
  proxy().invoke(std::string(selector), {}, [reply = std::move(reply), failed = failed_](const Value::Array& args) {
    // An empty reply or one that starts with, say, -1 goes to the error handler in place of the
    // reply.
    if (auto value = unsignedArgument(args, 0)) {
      reply(*value);
    } else if (failed) {
      failed();
    }
  });
}

void ZelvoWebcamDaemonProxy::startWebCam() { send(kSelectorStartWebCam); }
void ZelvoWebcamDaemonProxy::pauseWebCam() { send(kSelectorPauseWebCam); }
void ZelvoWebcamDaemonProxy::enableRenderer(bool enable) { send(kSelectorEnableRenderer, {Value(enable)}); }
void ZelvoWebcamDaemonProxy::setFOV(uint64_t lens) { send(kSelectorSetFOV, {Value(lens)}); }
void ZelvoWebcamDaemonProxy::getCameraStatus(UnsignedReply reply) { ask(kSelectorGetCameraStatus, std::move(reply)); }
void ZelvoWebcamDaemonProxy::getPreferedResolution(UnsignedReply reply) {
  ask(kSelectorGetPreferedResolution, std::move(reply));
}
void ZelvoWebcamDaemonProxy::setPreferedResolution(uint64_t resolution) {
  send(kSelectorSetPreferedResolution, {Value(resolution)});
}
void ZelvoWebcamDaemonProxy::killDaemon() { send(kSelectorKillDaemon); }

void ZelvoWebcamDaemonProxy::getAnalyticEvent(AnalyticEventReply reply) {
  if (unreachable()) return;
  proxy().invoke(
      std::string(kSelectorGetAnalyticEvent), {}, [reply = std::move(reply)](const Value::Array& args) {
        // Expects the pair that dispatch() builds, a dictionary and an error value; any other
        // shape ends without a callback.
        if (args.size() != 2 || !args[0].isDictionary()) return;
        platform::ErrorPtr error;
        // Only a dictionary here means an error. Missing fields are tolerated: the domain becomes
        // empty and the code 0.
        if (const auto* e = args[1].dictionaryPtr()) {
          const Value* domain = e->find("domain");
          const Value* code = e->find("code");
          const Value* text = e->find("description");
          error = platform::Error::make(domain ? domain->string() : std::string(), code ? code->toInt64() : 0,
                                        text ? Value::dictionary({{platform::kLocalizedDescriptionKey, *text}}) : Value());
        }
        reply(args[0], std::move(error));
      });
}
