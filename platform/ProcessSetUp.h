#pragma once

// What the process sets up before the application object exists: the allocator gives large
// blocks back, the descriptor limit is raised, no session bus is launched where there is none
// (SessionBus.h), the toolkit's own settings store leads nowhere and its painting gets one
// helper thread.
void SetUpProcess();

// Raises the soft limit of open descriptors to the hard limit: every peer holds one.
void RaiseDescriptorLimit();
