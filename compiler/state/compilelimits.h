// Capacities of the compile state. Each table checks its limit when an entry
// is appended and stops the compile with a message that names the limit.
#pragma once
#include "compiler/output/records/studiolimits.h"

// Per compile.
constexpr int MAXSTUDIOSRCS = 1524;           // loaded sources
constexpr int MAXSTUDIOBONES = 256;           // final bone table entries (255 usable, see the bone pass)
constexpr int MAXSTUDIOSKINS = 32;            // global materials
constexpr int MAXSTUDIOTEXTURES = 32;         // global textures
constexpr int MAXSTUDIOFLEXDESC = 1024;       // flex descriptions
constexpr int MAXSTUDIOFLEXKEYS = 512;        // flex keys
constexpr int MAXSTUDIOFLEXCTRL = 96;         // flex controllers
constexpr int MAXSTUDIOFLEXRULES = 1024;      // flex rules
constexpr int MAXSTUDIOMOUTHS = 8;            // mouths
constexpr int MAXSTUDIOPOSEPARAM = 24;        // pose parameters
constexpr int MAXSTUDIOATTACHMENTS = 64;      // model attachments
constexpr int MAXSTUDIOHITBOXSETS = 32;       // hitbox sets
constexpr int MAXSTUDIOHITBOXES = 1024;       // hitboxes of one set
constexpr int MAXSTUDIOIKCHAINS = 32;         // IK chains
constexpr int MAXSTUDIOIKLOCKS = 64;          // IK locks
constexpr int MAXSTUDIOMODELS = 32;           // $model / $body entries
constexpr int MAXSTUDIOBODYPARTS = 32;        // body parts
// MAX_NUM_LODS (levels of detail) comes from the file formats: studiolimits.h.
constexpr int MAXSTUDIOANIMS = 2000;          // final animations
constexpr int MAXSTUDIOSEQUENCES = 2000;      // sequences
constexpr int MAXWEIGHTLISTS = 128;           // weight lists
constexpr int MAXWEIGHTSPERLIST = 256;        // entries of one weight list
constexpr int MAXSTUDIOBONECTRLS = 8;         // bone controllers
constexpr int MAXJIGGLEBONES = 256;           // jiggle bones
constexpr int MAXCONSTRAINTBONES = 256;       // constraint bones
constexpr int MAXTWISTBONES = 256;            // twist bones
constexpr int MAXSTRIPBONEPREFIXES = 1024;    // $stripboneprefix entries
constexpr int MAXTEXTUREREPLACEMENTS = 256;   // -t replacement pairs
constexpr int MAXEYEBALLS = 4;                // eyeballs of one $model

// Per source.
constexpr int MAXSTUDIOSRCBONES = 1024;       // nodes of one source
constexpr int MAXSOURCEMATERIALS = 128;       // local materials of one source (material map)
constexpr int MAXSOURCEMESHES = 32;           // meshes of one source
constexpr int MAXSTUDIOANIMFRAMES = 5000;     // frames of one animation
constexpr int MAXSTUDIOVERTS = 524288;        // vertices of one source
constexpr int MAXSTUDIOTEXCOORDS = 8;         // texture-coordinate sets of a vertex

// Per vertex and per animation.
constexpr int MAXSTUDIOBONEWEIGHTS = 3;       // bone influences of a vertex
constexpr int MAXSTUDIOANIMCMDS = 64;         // processing commands of one animation
constexpr int MAXSTUDIOMOVEKEYS = 64;         // movement keys of one animation

constexpr int MAX_NAME = 128;                 // fixed name fields
constexpr int MAX_PATHNAME = 1024;            // fixed path fields
