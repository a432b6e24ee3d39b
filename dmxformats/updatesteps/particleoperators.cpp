// "pcf" 1 to 2: particle operators get their later function names.
#include <strings.h>

#include <iterator>

#include "datamodel/datamodel.h"
#include "dmxformats/updatesteps/updatesteps.h"

namespace {

struct OperatorRename {
    const char* oldName;
    const char* newName;
};

// Compared in this order; the first match wins.
constexpr OperatorRename kOperatorRenames[] = {
    {"alpha_fade", "Alpha Fade and Decay"},
    {"alpha_fade_in_random", "Alpha Fade In Random"},
    {"alpha_fade_out_random", "Alpha Fade Out Random"},
    {"basic_movement", "Movement Basic"},
    {"color_fade", "Color Fade"},
    {"controlpoint_light", "Color Light From Control Point"},
    {"Dampen Movement Relative to Control Point", "Movement Dampen Relative to Control Point"},
    {"Distance Between Control Points Scale", "Remap Distance Between Two Control Points to Scalar"},
    {"Distance to Control Points Scale", "Remap Distance to Control Point to Scalar"},
    {"lifespan_decay", "Lifespan Decay"},
    {"lock to bone", "Movement Lock to Bone"},
    {"postion_lock_to_controlpoint", "Movement Lock to Control Point"},
    {"maintain position along path", "Movement Maintain Position Along Path"},
    {"Match Particle Velocities", "Movement Match Particle Velocities"},
    {"Max Velocity", "Movement Max Velocity"},
    {"noise", "Noise Scalar"},
    {"vector noise", "Noise Vector"},
    {"oscillate_scalar", "Oscillate Scalar"},
    {"oscillate_vector", "Oscillate Vector"},
    {"Orient Rotation to 2D Direction", "Rotation Orient to 2D Direction"},
    {"radius_scale", "Radius Scale"},
    {"Random Cull", "Cull Random"},
    {"remap_scalar", "Remap Scalar"},
    {"rotation_movement", "Rotation Basic"},
    {"rotation_spin", "Rotation Spin Roll"},
    {"rotation_spin yaw", "Rotation Spin Yaw"},
    {"alpha_random", "Alpha Random"},
    {"color_random", "Color Random"},
    {"create from parent particles", "Position From Parent Particles"},
    {"Create In Hierarchy", "Position In CP Hierarchy"},
    {"random position along path", "Position Along Path Random"},
    {"random position on model", "Position on Model Random"},
    {"sequential position along path", "Position Along Path Sequential"},
    {"position_offset_random", "Position Modify Offset Random"},
    {"position_warp_random", "Position Modify Warp Random"},
    {"position_within_box", "Position Within Box Random"},
    {"position_within_sphere", "Position Within Sphere Random"},
    {"Inherit Velocity", "Velocity Inherit from Control Point"},
    {"Initial Repulsion Velocity", "Velocity Repulse from World"},
    {"Initial Velocity Noise", "Velocity Noise"},
    {"Initial Scalar Noise", "Remap Noise to Scalar"},
    {"Lifespan from distance to world", "Lifetime from Time to Impact"},
    {"Pre-Age Noise", "Lifetime Pre-Age Noise"},
    {"lifetime_random", "Lifetime Random"},
    {"radius_random", "Radius Random"},
    {"random yaw", "Rotation Yaw Random"},
    {"Randomly Flip Yaw", "Rotation Yaw Flip Random"},
    {"rotation_random", "Rotation Random"},
    {"rotation_speed_random", "Rotation Speed Random"},
    {"sequence_random", "Sequence Random"},
    {"second_sequence_random", "Sequence Two Random"},
    {"trail_length_random", "Trail Length Random"},
    {"velocity_random", "Velocity Random"},
};
static_assert(std::size(kOperatorRenames) == 53);

}  // namespace

bool RenameParticleOperators(CDmElement* element) {
    if (!IsElementType(element, "DmeParticleOperator")) return true;
    const CDmAttribute* function = element->FindTypedAttribute("functionName", AT_STRING);
    if (!function) return true;
    for (const OperatorRename& rename : kOperatorRenames) {
        if (strcasecmp(function->GetValueString(), rename.oldName) == 0) {
            element->SetValueString("functionName", rename.newName);
            element->SetName(rename.newName);
            break;
        }
    }
    return true;
}
