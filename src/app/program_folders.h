// The program's folders: rawdata and release (kept), tmp and tmp_env (scratch, one run only), and
// the machine-wide variable ZIVO_STORAGE_PATH that tells other tools where release is.
#pragma once

// Makes sure rawdata and release exist; false when one cannot be created.
bool make_output_folders();

// Checks ZIVO_STORAGE_PATH and registers it machine-wide when needed; false on failure.
bool register_storage_path();

// Removes tmp and tmp_env where they exist; true when no removal failed.
bool delete_scratch_folders();

// Creates tmp and then tmp_env; true when both were created.
bool create_scratch_folders();
