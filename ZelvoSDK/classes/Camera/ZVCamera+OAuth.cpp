// Cross-client association: the camera's client identifier, the app account's authorization
// code and whether an app user is associated with the camera.

#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientGetAssociatedStateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientGetClientIdCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientSetAssociatedStateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientSetAuthCodeCommand.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

// The identifier arrives as the response's data. When the command fails, the error says so and the
// data should not be read.
void ZVCamera::requestClientIdentifierWithCompletion(DataCompletion completion) {
  sendForData(std::make_shared<ZVCrossClientGetClientIdCommand>(), std::move(completion));
}

void ZVCamera::setAuthorizationCode(const std::string& code, ErrorCompletion completion) {
  send(std::make_shared<ZVCrossClientSetAuthCodeCommand>(code), std::move(completion));
}

// Narrows the generic data answer to an integer. Data that is not a number, such as the empty
// value of a refused command, becomes 0, so a caller must look at the error before it reads 0 as a
// state.
void ZVCamera::requestAssociationStateWithIdentifier(const std::string& identifier,
                                                     std::function<void(int64_t, platform::ErrorPtr)> completion) {
  sendForData(std::make_shared<ZVCrossClientGetAssociatedStateCommand>(identifier),
              [completion = std::move(completion)](platform::Value data, platform::ErrorPtr error) {
                if (completion) completion(data.isNumber() ? data.toInt64() : 0, std::move(error));
              });
}

// Sends the flag and the identifier in one command. The completion hears an error or null, not the
// resulting state.
void ZVCamera::setAssociationState(bool associated, const std::string& identifier, ErrorCompletion completion) {
  send(std::make_shared<ZVCrossClientSetAssociatedStateCommand>(associated, identifier), std::move(completion));
}
