#pragma once

// What the process sets up before the application object exists: the allocator gives large
// blocks back, the descriptor limit is raised, name lookups are bounded (NameService.h) and
// the toolkit's own settings store leads nowhere.
void SetUpProcess();

// Raises the soft limit of open descriptors to the hard limit: every peer holds one.
void RaiseDescriptorLimit();
