// Every seam through which the tests and the capture program watch or steer
// the demo system and its platform, and the one call that turns them all off.
// The show never uses them; a run without any set behaves as on a viewer's
// machine. Each seam is declared beside the code it hooks into:
//
// seam (header)                                  what it does                         off
// SetPresentObserver (framework/present.h)          sees every picture PresentFrame gets null
// SetFrameServiceObserver (framework/frame_service.h) runs around every FrameService       null,
// null platform::SetFrameHook (display_driver.h)       sees every unlocked surface          empty
// platform::SetSurfaceOptions (display_driver.h)  pitch and 5-5-5 of new surfaces      {}
// platform::FailNextLocks (display_driver.h)      the next N locks fail (lost surface) 0
// platform::SetHeadlessDisplay (display_driver.h) never draws on screen                false
// platform::SetDisplayDriverCreationFails (ditto) CreateDisplayDriver fails            false
// platform::SetReportedDisplayModes (ditto)       the modes the driver reports         null, -1
// platform::SetWaitHook (windowing.h)             runs when the queue is empty         empty
// platform::SetProcessEndHook (process.h)         runs before the process ends         empty
// platform::clock::UseVirtualClock (clock.h)      a virtual counter                    UseRealClock
// platform::sound::SetScriptedStatus (sound.h)    the play status from a function      empty
// platform::sound::UseOfflineOutput (sound.h)     the offline output at the next Init  sound::Close
//
// A test or program that sets a seam calls ResetSeams when it is done, rather
// than spelling each seam's own "off".
#pragma once

// Turns every seam of the table off. The sound library's offline choice ends
// with its Close, not here. Main thread only.
void ResetSeams();

// Sets the demo system's globals back to their start (zero, as when the
// program starts): the descriptor copy, the instance, the frame geometry, the
// flags, the configuration window's handles, DirectDrawObject and the screen
// timing (screen_timing.h). Releases nothing: the caller destroys what the handles name first. Main thread only.
void ResetDemoSystemGlobals();
