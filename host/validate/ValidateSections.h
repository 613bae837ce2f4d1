// The sections of the validation suite, each run on the section's own thread with a fresh
// context; they record failures, skips and figures in the context and return.
#pragma once

namespace host {

class ValidateContext;

/// The module's dynamic symbol table and dependencies (nm -D, readelf -d).
void ValidateExports(ValidateContext& context);
/// Load, instantiate, destroy and unload many times; nothing of the module may remain.
void ValidateLifecycle(ValidateContext& context);
/// Several instances processing at once on their own threads, each as if alone.
void ValidateConcurrency(ValidateContext& context);
/// Every sample rate, block size and test signal; finite, bounded, transparent when dry.
void ValidateAudio(ValidateContext& context);
/// Host automation every 32 frames, changes from a second thread, suspend and resume.
void ValidateAutomation(ValidateContext& context);
/// NaN, infinities, huge and negative native values through scripts and OSC, then recovery.
void ValidateBadValues(ValidateContext& context);
/// Random MIDI event streams, and (with scripting) every callback checked against them.
void ValidateMidi(ValidateContext& context);
/// Scripts run at instantiation, react to MIDI, run timers and set parameters.
void ValidateScripts(ValidateContext& context);
/// No allocation and no lock on the audio thread inside the plug-in's audio calls.
void ValidateRealtime(ValidateContext& context);
/// Editors opened and closed beside the audio thread, two at once, their parent destroyed
/// first, their X connection killed; skipped without a display.
void ValidateEditor(ValidateContext& context);
/// The floating-point state is restored, tails flush to zero, and what a tail costs.
void ValidateDenormals(ValidateContext& context);

}  // namespace host
