#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "base/result.h"

namespace veltrox {

// A SID kept in its own bytes; PSID points into them.
using SidBytes = std::vector<unsigned char>;

inline PSID sid_of(const SidBytes& bytes) { return const_cast<unsigned char*>(bytes.data()); }

// The user this process runs as.
Result<SidBytes> current_user_sid();

// False also where Windows does not let us look at the process's token.
bool process_runs_as(DWORD process_id, PSID user);

// Owner and the only access the user's, in self-relative form: nobody else may open the object.
Result<std::vector<unsigned char>> user_only_security_descriptor(PSID user);

// Only its creator, or one holding the restore privilege, can have made the user an object's owner.
bool owned_by(HANDLE object, PSID user);

}  // namespace veltrox
