/*
 * Reads the user's SID out of a process token and builds or checks ownership around it. The
 * current process and a foreign one go through the same token reader, so their SIDs compare
 * directly. The SID then becomes the owner and sole grantee of a new descriptor, or is matched
 * against an existing object's owner.
 */
#include "windows/win32_user_sid.h"

#include <aclapi.h>

#include "windows/win32_error_text.h"
#include "windows/win32_handle.h"

namespace veltrox {

namespace {

Result<SidBytes> token_user(HANDLE token) {
    DWORD size = 0;
    // Called without a buffer just to learn the size, so its failure is expected; a size left at 0
    // is the real error.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return fail(win32_error_text("GetTokenInformation"));
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    SidBytes bytes(GetLengthSid(sid));
    if (!CopySid(static_cast<DWORD>(bytes.size()), bytes.data(), sid)) return fail(win32_error_text("CopySid"));
    return bytes;
}

}  // namespace

Result<SidBytes> current_user_sid() {
    OwnedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return fail(win32_error_text("OpenProcessToken"));
    return token_user(token.get());
}

bool process_runs_as(DWORD process_id, PSID user) {
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    OwnedHandle token;
    if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY, token.out())) return false;
    auto sid = token_user(token.get());
    return sid && EqualSid(sid_of(*sid), user);
}

Result<std::vector<unsigned char>> user_only_security_descriptor(PSID user) {
    // The ACE type already counts the SID's first DWORD, so one is taken off: a 28-byte SID gives
    // 8 + 12 - 4 + 28 = 44 bytes.
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(user);
    std::vector<unsigned char> acl_bytes(acl_size);
    auto* acl = reinterpret_cast<ACL*>(acl_bytes.data());
    SECURITY_DESCRIPTOR absolute;
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
        !InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&absolute, user, FALSE) || !SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE))
        return fail(win32_error_text("security descriptor"));
    DWORD size = 0;
    // The absolute form merely points at user and acl_bytes; the self-relative copy holds both and
    // so outlives this call.
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    std::vector<unsigned char> relative(size);
    if (size == 0 || !MakeSelfRelativeSD(&absolute, relative.data(), &size))
        return fail(win32_error_text("MakeSelfRelativeSD"));
    return relative;
}

bool owned_by(HANDLE object, PSID user) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    // owner points into descriptor, so the comparison has to come before the free.
    const bool ours = owner && EqualSid(owner, user);
    LocalFree(descriptor);
    return ours;
}

}  // namespace veltrox
