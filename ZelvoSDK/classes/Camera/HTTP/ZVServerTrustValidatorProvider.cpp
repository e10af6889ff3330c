/*
 * Supplies no validator: the result is null for every host and number, so callers must handle
 * null.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVServerTrustValidatorProvider.h"

std::shared_ptr<ZVServerTrustValidator> ZVServerTrustValidatorProvider::serverTrustValidatorWithHost(std::string_view,
                                                                                                  int64_t) {
  return nullptr;
}
