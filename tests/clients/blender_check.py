# Imports glTF files into Blender and checks what a model maker finds there, for the export
# test (tests/clients/clients_test.cpp). Run as
#   blender -b --factory-startup --python blender_check.py -- CASES.json
# CASES.json lists the cases: {"file": .glb, "meshes": {name: frames}, "animations": [names],
# "mesh": name, "animation": name, "target": frame, "vertices": [[x, y, z], ...]}, the vertices
# being that frame's decoded MD2 vertices as Blender's axes and the export's scale place them.
# For each case one line "CASE FILE: OK" or "CASE FILE: FAIL what differs"; exit status 0.
import json
import sys

import numpy

if not hasattr(numpy, "bool"):
    numpy.bool = bool  # Blender 3.4's glTF importer still names it

import bpy


def check(case):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.context.scene.render.fps = 10
    bpy.ops.import_scene.gltf(filepath=case["file"])
    meshes = {o.name: o for o in bpy.data.objects if o.type == "MESH"}
    if sorted(meshes) != sorted(case["meshes"]):
        return f"mesh objects {sorted(meshes)}, not {sorted(case['meshes'])}"
    for name, frames in case["meshes"].items():
        keys = meshes[name].data.shape_keys
        count = len(keys.key_blocks) - 1 if keys else 0
        if count != frames:
            return f"{name}: {count} shape keys, not {frames}"
    actions = [a.name for a in bpy.data.actions]
    for anim in case["animations"]:
        if not any(a.startswith(anim + "_") for a in actions):
            return f"no action of animation {anim} among {actions}"
    # The chosen frame: where the action keys that frame's shape key to 1 alone.
    obj = meshes[case["mesh"]]
    keys = obj.data.shape_keys
    block = keys.key_blocks[case["target"] + 1]
    path = f'key_blocks["{block.name}"].value'
    action = None
    for a in bpy.data.actions:
        if a.name.startswith(case["animation"] + "_") and a.fcurves.find(path):
            action = a
    if action is None:
        return f"no action of {case['animation']} keys {block.name}"
    if keys.animation_data is None:
        keys.animation_data_create()
    for track in keys.animation_data.nla_tracks:
        track.mute = True
    keys.animation_data.action = action
    at = [p.co[0] for p in action.fcurves.find(path).keyframe_points if p.co[1] == 1.0]
    if not at:
        return f"{case['animation']} never shows {block.name} alone"
    frame = at[0]
    bpy.context.scene.frame_set(int(frame), subframe=frame - int(frame))
    depsgraph = bpy.context.evaluated_depsgraph_get()
    evaluated = obj.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    got = numpy.array([v.co[:] for v in mesh.vertices])
    evaluated.to_mesh_clear()
    want = numpy.array(case["vertices"])
    distances = numpy.linalg.norm(want[:, None, :] - got[None, :, :], axis=2)
    worst = max(distances.min(axis=1).max(), distances.min(axis=0).max())
    if worst > 1e-4:
        return f"frame {case['target']} at {frame}: a vertex {worst:.6f} off"
    return None


cases = json.load(open(sys.argv[sys.argv.index("--") + 1]))
for case in cases:
    try:
        why = check(case)
    except Exception as e:  # an importer's failure is a failed case
        why = f"{type(e).__name__}: {e}"
    print(f"CASE {case['file']}: " + ("OK" if why is None else "FAIL " + why), flush=True)
