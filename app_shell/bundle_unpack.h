// bundle_unpack: the first start's unpacking of the default configuration archive
// ("bundle_config.dat", a zip) into the working folder. Every member is written
// through a safe replacement, so a failed write never leaves a half file behind, and
// only names directly under "config/" are taken: an absolute name, one holding "..",
// or one outside that folder (or in a subfolder of it) is refused with
// "failed to create %s", as is a member that cannot be created.
#pragma once

#include "framework/core/string.h"

namespace orvane {

struct unpack_result {
    int32_t written = 0;
    int32_t failed = 0;
    bool opened = false;  // the archive was there and readable
};

// True for a member name the unpacking may write: "config/" and one plain file name.
bool bundle_member_name_ok(const tessel::string& name);

// Unpacks every acceptable member of the archive into files of the same names,
// relative to the working folder. A missing or unreadable archive is passed over in
// silence (opened stays false).
unpack_result unpack_bundle(const tessel::string& archive_name);

// The first-run step: when "config" does not exist, creates it and unpacks the
// archive into it. Answers true when it unpacked (or tried to).
bool first_run_unpack(const tessel::string& archive_name);

}  // namespace orvane
