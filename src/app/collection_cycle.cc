#include "app/collection_cycle.h"

#include "discovery/discovery.h"

int collect_all_arrays() {
  return stage_not_built("collect_all_arrays");
}
