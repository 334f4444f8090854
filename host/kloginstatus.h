#pragma once

// Whether the account component has recorded a completed login in this session.
namespace loginstatus {

// True while the account component holds its login-status mutex open, that is after a login
// has completed.
bool isLoginDone();

} // namespace loginstatus
