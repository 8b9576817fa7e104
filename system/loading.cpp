// Placeholder start-up end and shut-down.
#include "system/loading.h"

void FinishLoading() {}
void ShutdownSystem() {}
