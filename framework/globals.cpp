// Definitions of the demo system's globals; all start at zero.
#include "framework/globals.h"

char DemoTitle[DemoTitleSize];
DemoDescriptor Settings;
InstanceHandle Instance;
int32_t FrameWidth;
int32_t FrameHeight;
int32_t FrameBits;
int32_t GoPressed;
int32_t EscapePressed;
FileLibrary* Library;
