// The per-array collection: SSH login, serial number, configinfo, configuration report, dump,
// packing and publication.
#pragma once

// Chooses the SSH credentials and collects every array of disk_array_list. 0 when the cycle ran.
int collect_all_arrays();
