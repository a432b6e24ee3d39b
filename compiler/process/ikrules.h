// IK chains, locks and the IK rules of the final animations.
#pragma once

// The IK rule pass, after the animation pass, attachments and mouths: each
// rule of every final animation gets its chain, bone or attachment resolved
// and its frame range settled, then its fixed position and orientation and
// its per-frame errors are computed from the final frames. Fatal, naming
// the animation, on an unknown chain, bone or attachment or on a range
// outside the animation's frames.
void BuildIkRules();
