// The management software's installation and the two property files copied out of it.
#pragma once

// Checks that SVP_HOME is set, then finds env.properties and mappsetportset.properties and, with
// copy, copies them into tmp_env. False, with an ERROR line, on failure.
bool find_property_files(bool copy);
