#pragma once
// Names of the three sign-in modules that sit beside the game's endpoints. Their names are also
// the class-name prefixes of their records ("<module>.<Record>") and the paths of their calls
// ("<module>.<endpoint>"); the server uses the very same names.

#include <string_view>

namespace grivvet::protocol {

inline constexpr std::string_view kSignInModule = "grivvet_signin";
inline constexpr std::string_view kSignInIdpModule = "grivvet_signin_idp";
inline constexpr std::string_view kSignInCoreModule = "grivvet_signin_core";

// Why a sign-in was refused; the index travels as "failReason".
enum class SignInFailReason {
  invalidCredentials,
  userCreationDenied,
  internalError,
  tooManyFailedAttempts,
  blocked,
};

}  // namespace grivvet::protocol
