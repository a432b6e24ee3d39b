# Run by make_fixtures.sh inside Blender (blender -b --factory-startup --python).
# Builds a small skinned scene, exports it as binary FBX and writes what
# Blender itself holds for it (world matrices, weights, shape positions)
# as the oracle the FBX reader tests compare against.
import json
import math
import os
import sys

import bpy
from mathutils import Matrix, Vector

out_dir = sys.argv[sys.argv.index("--") + 1]

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene

# Armature: root along +Z, tip above it bent forward.
armature = bpy.data.armatures.new("RigData")
rig = bpy.data.objects.new("Rig", armature)
scene.collection.objects.link(rig)
rig.location = (1.0, -2.0, 0.5)
rig.rotation_euler = (0.0, 0.0, math.radians(30.0))
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
root = armature.edit_bones.new("root")
root.head, root.tail = (0.0, 0.0, 0.0), (0.0, 0.0, 1.0)
tip = armature.edit_bones.new("tip")
tip.head, tip.tail = (0.0, 0.0, 1.0), (0.0, 0.5, 1.8)
tip.roll = math.radians(20.0)
tip.parent = root
tip.use_connect = True
bpy.ops.object.mode_set(mode="OBJECT")

# A bar of two stacked quads per side, skinned to both bones.
verts = [(x, y, z) for z in (0.0, 1.0, 2.0) for (x, y) in ((-0.2, -0.2), (0.2, -0.2), (0.2, 0.2), (-0.2, 0.2))]
faces = []
for level in range(2):
    b, t = 4 * level, 4 * (level + 1)
    for i in range(4):
        j = (i + 1) % 4
        faces.append((b + i, b + j, t + j, t + i))
faces.append((3, 2, 1, 0))
faces.append((8, 9, 10, 11))
mesh = bpy.data.meshes.new("BarMesh")
mesh.from_pydata(verts, [], faces)
mesh.update()
bar = bpy.data.objects.new("Bar", mesh)
scene.collection.objects.link(bar)
bar.location = (0.5, 0.25, -1.0)
bar.rotation_euler = (math.radians(10.0), 0.0, math.radians(-15.0))
bar.scale = (1.0, 2.0, 1.0)
groups = {name: bar.vertex_groups.new(name=name) for name in ("root", "tip")}
for i, (_, _, z) in enumerate(verts):
    w_tip = {0.0: 0.0, 1.0: 0.5, 2.0: 1.0}[z]
    if w_tip < 1.0:
        groups["root"].add([i], 1.0 - w_tip, "REPLACE")
    if w_tip > 0.0:
        groups["tip"].add([i], w_tip, "REPLACE")
modifier = bar.modifiers.new("Skin", "ARMATURE")
modifier.object = rig

# One shape: the top ring pushed out and up.
bar.shape_key_add(name="Basis")
bend = bar.shape_key_add(name="Bend")
for i in range(8, 12):
    co = bend.data[i].co
    bend.data[i].co = Vector((co.x * 1.5, co.y * 1.5, co.z + 0.25))

bpy.context.view_layer.update()
path = os.path.join(out_dir, "blender_skinned_bar.fbx")
bpy.ops.export_scene.fbx(
    filepath=path, use_selection=False, axis_forward="Y", axis_up="Z", global_scale=1.0,
    apply_unit_scale=True, apply_scale_options="FBX_SCALE_ALL", bake_space_transform=False,
    object_types={"ARMATURE", "MESH"}, use_mesh_modifiers=False, mesh_smooth_type="OFF",
    add_leaf_bones=False, primary_bone_axis="Y", secondary_bone_axis="X", armature_nodetype="NULL",
    bake_anim=False, use_custom_props=False, path_mode="STRIP")


def rows(m):
    return [[round(m[r][c], 7) for c in range(4)] for r in range(4)]


bones = {b.name: rig.matrix_world @ rig.pose.bones[b.name].matrix for b in armature.bones}
oracle = {
    "file": "blender_skinned_bar.fbx",
    "blender": bpy.app.version_string,
    "matrix_layout": "rows of the column-vector matrix (translation in the last column)",
    "world": {"Rig": rows(rig.matrix_world), "Bar": rows(bar.matrix_world),
              **{name: rows(m) for name, m in bones.items()}},
    "points": [[round(v.co[k], 7) for k in range(3)] for v in mesh.vertices],
    "weights": {name: [[v.index, round(g.weight, 7)] for v in mesh.vertices for g in v.groups
                       if bar.vertex_groups[g.group].name == name] for name in groups},
    "shapes": {"Bend": [[round(d.co[k], 7) for k in range(3)] for d in bend.data]},
}
with open(os.path.join(out_dir, "blender_skinned_bar.json"), "w") as f:
    json.dump(oracle, f, indent=None, sort_keys=True, separators=(",", ": "))
    f.write("\n")
