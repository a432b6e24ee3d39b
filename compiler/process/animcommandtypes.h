// Types of the animation processing commands (`s_animcmd_t::cmd`) and where
// each keeps its parameters (p[0] is p1).
#pragma once

enum AnimCommandType {
    CMD_WEIGHTS = 1,               // p1.i weight list
    CMD_SUBTRACT = 2,              // p1.anim, p2.i frame, p3.i 0x10 for "subtract"
    CMD_AO = 3,                    // p1.anim, p2.i motion flags, p3.i p4.i frames, p5.text bone or empty
    CMD_MATCH = 4,                 // p1.anim
    CMD_FIXUP = 5,                 // p1.i p2.i
    CMD_ANGLE = 6,                 // p1.f heading in degrees
    CMD_IKFIXUP = 7,               // p1.text the rule's words
    CMD_IKRULE = 8,                // p1.text the rule's words
    CMD_MOTION = 9,                // p1.i flags, p3.i frame
    CMD_REFMOTION = 10,            // p1.i flags, p3.i end, p4.i range limit, p5.anim, p6.i reference frame
    CMD_DERIVATIVE = 11,           // p1.f scale
    CMD_NOANIMATION = 12,
    CMD_LINEARDELTA = 13,          // p1.i 0x10 linear, 0x50 spline
    CMD_COMPRESS = 15,             // p1.i
    CMD_NUMFRAMES = 16,            // p1.i
    CMD_COUNTERROTATE = 17,        // p1.text bone, p2.i explicit angles, p3..p5.f degrees
    CMD_WORLDSPACEBLEND = 19,      // p1.anim, p2.i frame, p3.i loop
    CMD_MATCHBLEND = 20,           // p1.anim, p2..p5.i ramp frames
    CMD_LOCALHIERARCHY = 21,       // p1.text bone, p2.text parent, p3..p6.i range (-1 = none)
    CMD_FORCEBONEPOSROT = 22,      // p1.text bone, p2.i + p3..p5.f position, p6.i + p7..p9.f rotation, f1..f4 r1 r2 c1
    CMD_REVERSE = 23,
    CMD_APPEND = 24,               // p1.anim
    CMD_BONEDRIVER = 25,           // p1.text bone, p2.i axis, p3.f value, p4..p7.i frames, p8.i whole animation
    CMD_NOANIM_KEEPDURATION = 26,
    CMD_SCALEBONELEN = 27,         // p1.text bone, p2.f scale
    CMD_CAMINSPECTBONEAVG = 28,
    CMD_PUPPETROOT = 29,           // p1.anim, p2.text bone kept from this animation
};
