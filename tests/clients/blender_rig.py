# Builds animated characters with Blender's own Python API, exports each with Blender's own glTF
# exporter and writes what Blender itself shows of them: the import test
# (tests/clients/blender_import_test.cpp) and the import benchmark (bench/peers/) use it. Run as
#   blender -b --factory-startup --python blender_rig.py -- KIND OUT.glb [OUT.json]
# KIND:
#   rigged      a mesh of about 300 vertices, UV-mapped, a generated PNG as base colour, skinned to
#               an armature of four bones (vertices with one, two and three weights); two actions,
#               "stand" (closed: its last key is its first, 20 frames) and "run" (open, 7 frames);
#   unweighted  the same character with every vertex wholly on the root bone: what an importer
#               that ignores the joint weights would show of "rigged" (the JSON is of this one);
#   shapekeys   a mesh with three shape keys, their values animated in the actions "wobble"
#               (open) and "pulse" (closed);
#   player      a body and a mesh named "weapon", skinned to one armature, with the twenty player
#               animations as actions of the frame counts the game gives them (stand, run, crstand
#               and crwalk closed, the others open), each in its own pose;
#   bench       the player with a body of about 2,000 vertices.
# Every action starts at frame 0 and is keyed on whole frames; the scene runs at 10 frames a
# second, so that the exporter's samples (one per frame) fall on the times an importer samples
# at the game's 10 frames a second.
#
# OUT.json (when asked for) holds Blender's evaluated meshes, in Blender's world axes (z up):
#   {"fps": 10, "objects": {NAME: {"vertices": V, "triangles": T,
#                                  "uvs": [[[u, v], ...] per vertex: the distinct texture
#                                          coordinates of its corners, v from the top as glTF
#                                          stores them],
#                                  "rest": [[x, y, z] per vertex]}},
#    "animations": [{"name": N, "closed": bool, "frames": F,
#                    "samples": {NAME: [[[x, y, z] per vertex] per frame 0..F]}}, ...]}
# where F is the action's last frame (its duration is F / fps seconds) and NAME each mesh object.
import json
import math
import sys

import numpy

if not hasattr(numpy, "bool"):
    numpy.bool = bool  # Blender 3.4's glTF add-on still names it

import bmesh
import bpy
from mathutils import Euler, Quaternion, Vector

FPS = 10

# The player animations (models/player_animations.h): name, frame count, closed (a loop).
PLAYER_ANIMATIONS = [
    ("stand", 40, True), ("run", 6, True), ("attack", 8, False), ("pain1", 4, False),
    ("pain2", 4, False), ("pain3", 4, False), ("jump", 6, False), ("flip", 12, False),
    ("salute", 11, False), ("taunt", 17, False), ("wave", 11, False), ("point", 12, False),
    ("crstand", 19, True), ("crwalk", 6, True), ("crattack", 9, False), ("crpain", 4, False),
    ("crdeath", 5, False), ("death1", 6, False), ("death2", 6, False), ("death3", 8, False),
]


def write_png(path, size, colours):
    """A size x size checkered PNG of two colours (RGBA, 0..1), saved at path."""
    image = bpy.data.images.new(path.rsplit("/", 1)[-1], width=size, height=size, alpha=False)
    pixels = numpy.zeros((size, size, 4), dtype=numpy.float32)
    cell = max(1, size // 8)
    for y in range(size):
        for x in range(size):
            c = colours[((x // cell) + (y // cell)) % 2]
            shade = 0.6 + 0.4 * y / size
            pixels[y, x] = (c[0] * shade, c[1] * shade, c[2] * shade, 1.0)
    image.pixels.foreach_set(pixels.ravel())
    image.filepath_raw = path
    image.file_format = "PNG"
    image.save()
    return image


def textured_material(name, image):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes = mat.node_tree.nodes
    bsdf = nodes["Principled BSDF"]
    tex = nodes.new("ShaderNodeTexImage")
    tex.image = image
    mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    return mat


def cylinder(name, segments, rings, radius, height, base, material):
    """A closed, UV-mapped cylinder along z from base to base + height, its side cut into rings,
    the radius swelling in the middle (so that no two rings look alike)."""
    mesh = bpy.data.meshes.new(name)
    bm = bmesh.new()
    bm.loops.layers.uv.new("UVMap")
    bmesh.ops.create_cone(bm, cap_ends=True, cap_tris=False, segments=segments,
                          radius1=radius, radius2=radius, depth=height, calc_uvs=True)
    side = [e for e in bm.edges
            if abs(e.verts[0].co.z - e.verts[1].co.z) > height * 0.5]
    bmesh.ops.subdivide_edges(bm, edges=side, cuts=rings - 1, use_grid_fill=True)
    for v in bm.verts:
        h = (v.co.z + height / 2) / height
        swell = 1.0 + 0.35 * math.sin(math.pi * h) + 0.1 * h
        v.co.x *= swell
        v.co.y *= swell * 0.7
        v.co.z += base + height / 2
    bmesh.ops.triangulate(bm, faces=[f for f in bm.faces if len(f.verts) > 4])
    bm.to_mesh(mesh)
    bm.free()
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    mesh.materials.append(material)
    return obj


def armature(name, bones, location=(0, 0, 0)):
    """An armature of bones [(name, head, tail, parent name or None)]."""
    data = bpy.data.armatures.new(name)
    obj = bpy.data.objects.new(name, data)
    obj.location = location
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.mode_set(mode="EDIT")
    for bone, head, tail, parent in bones:
        b = data.edit_bones.new(bone)
        b.head, b.tail = head, tail
        if parent:
            b.parent = data.edit_bones[parent]
            b.use_connect = False
    bpy.ops.object.mode_set(mode="OBJECT")
    for pb in obj.pose.bones:
        pb.rotation_mode = "QUATERNION"
    return obj


def skin(obj, rig, weights_of):
    """Skins obj to rig: weights_of(vertex position) gives {bone: weight}."""
    for bone in rig.data.bones:
        obj.vertex_groups.new(name=bone.name)
    for v in obj.data.vertices:
        for bone, w in weights_of(v.co).items():
            if w > 0:
                obj.vertex_groups[bone].add([v.index], w, "REPLACE")
    obj.parent = rig
    mod = obj.modifiers.new("Armature", "ARMATURE")
    mod.object = rig


def chain_weights(bones, ends, side_bone=None):
    """Weights along z over a chain of bones ending at heights ends: each vertex between two
    bones' middles shares itself between them; with side_bone, vertices on the +x side give it
    a quarter of their weight (three weights there)."""
    mids = [(ends[i] + ends[i + 1]) / 2 for i in range(len(bones))]

    def weights(co):
        out = {}
        z = co.z
        if z <= mids[0]:
            out[bones[0]] = 1.0
        elif z >= mids[-1]:
            out[bones[-1]] = 1.0
        else:
            for i in range(len(bones) - 1):
                if mids[i] <= z <= mids[i + 1]:
                    f = (z - mids[i]) / (mids[i + 1] - mids[i])
                    out[bones[i]] = 1.0 - f
                    out[bones[i + 1]] = f
        if side_bone and co.x > 0.05:
            out = {b: w * 0.75 for b, w in out.items()}
            out[side_bone] = out.get(side_bone, 0.0) + 0.25
        total = sum(out.values())
        return {b: w / total for b, w in out.items()}

    return weights


def key_pose(rig, frame, pose):
    """Keys pose {bone: (euler xyz degrees, location or None)} at frame; unnamed bones rest."""
    for pb in rig.pose.bones:
        rot, loc = pose.get(pb.name, ((0, 0, 0), None))
        pb.rotation_quaternion = Euler([math.radians(a) for a in rot], "XYZ").to_quaternion()
        pb.location = loc if loc else (0, 0, 0)
        pb.keyframe_insert("rotation_quaternion", frame=frame)
        pb.keyframe_insert("location", frame=frame)


def make_action(rig, name, keys):
    """An action name on rig keyed at the frames of keys {frame: pose}, on an NLA track of its
    own name (how the exporter writes each as a glTF animation of that name)."""
    ad = rig.animation_data or rig.animation_data_create()
    action = bpy.data.actions.new(name)
    ad.action = action
    for frame, pose in sorted(keys.items()):
        key_pose(rig, frame, pose)
    ad.action = None
    track = ad.nla_tracks.new()
    track.name = name
    track.strips.new(name, 0, action)
    track.mute = True
    return action


def rigged(out_png, unweighted=False):
    image = write_png(out_png, 64, [(0.8, 0.2, 0.1, 1), (0.2, 0.3, 0.9, 1)])
    body = cylinder("body", 16, 16, 0.3, 1.8, 0.0, textured_material("skin", image))
    ends = [0.0, 0.5, 1.0, 1.5, 1.8]
    rig = armature("rig", [("hips", (0, 0, 0), (0, 0, 0.5), None),
                           ("spine", (0, 0, 0.5), (0, 0, 1.0), "hips"),
                           ("chest", (0, 0, 1.0), (0, 0, 1.5), "spine"),
                           ("head", (0, 0, 1.5), (0, 0, 1.8), "chest"),
                           ("side", (0.3, 0, 0.9), (0.5, 0, 0.9), "hips")],
                   location=(0.2, -0.1, 0.05))
    if unweighted:
        skin(body, rig, lambda co: {"hips": 1.0})
    else:
        skin(body, rig, chain_weights(["hips", "spine", "chest", "head"], ends, "side"))
    stand_a = {"spine": ((8, 0, 0), None), "chest": ((0, 10, 0), None),
               "side": ((0, 0, 0), (0.0, 0.1, 0.0))}
    stand_b = {"spine": ((-6, 4, 0), None), "chest": ((0, -12, 5), None),
               "head": ((20, 0, 0), None), "side": ((0, 0, 25), (0.05, 0.0, 0.0))}
    make_action(rig, "stand", {0: stand_a, 10: stand_b, 20: stand_a})
    make_action(rig, "run", {
        0: {"hips": ((0, 0, 0), (0, 0.1, 0)), "spine": ((25, 0, 0), None)},
        3: {"hips": ((0, 0, 30), (0, 0.3, 0.1)), "spine": ((35, 10, 0), None),
            "chest": ((-20, 0, 0), None), "side": ((0, 40, 0), None)},
        6: {"hips": ((5, 0, 60), (0, 0.6, 0)), "spine": ((15, -10, 0), None),
            "head": ((0, 0, 45), None)},
    })
    return [body], rig, [("stand", 20, True), ("run", 6, False)]


def shapekeys(out_png):
    image = write_png(out_png, 64, [(0.1, 0.7, 0.2, 1), (0.9, 0.9, 0.2, 1)])
    body = cylinder("blob", 12, 8, 0.4, 1.2, 0.0, textured_material("skin", image))
    body.shape_key_add(name="Basis")
    for name, f in [("tall", lambda co: Vector((0, 0, 0.5 * co.z))),
                    ("wide", lambda co: Vector((0.4 * co.x, 0.2 * co.y, 0))),
                    ("lean", lambda co: Vector((0.3 * co.z * co.z, 0, 0)))]:
        key = body.shape_key_add(name=name)
        for i, v in enumerate(body.data.vertices):
            key.data[i].co = v.co + f(v.co)
    keys = body.data.shape_keys
    ad = keys.animation_data_create()
    animations = [("wobble", 8, False, {0: (0, 0, 0), 3: (1, 0.2, 0), 8: (0.3, 1, 0.7)}),
                  ("pulse", 10, True, {0: (0.2, 0, 0.5), 5: (0, 1, 0), 10: (0.2, 0, 0.5)})]
    for name, _, _, frames in animations:
        action = bpy.data.actions.new(name)
        ad.action = action
        for frame, values in frames.items():
            for block, value in zip(keys.key_blocks[1:], values):
                block.value = value
                block.keyframe_insert("value", frame=frame)
        ad.action = None
        track = ad.nla_tracks.new()
        track.name = name
        track.strips.new(name, 0, action)
        track.mute = True
    return [body], None, [(n, f, c) for n, f, c, _ in animations]


def player_pose(index, phase):
    """The pose of player animation number index at phase 0..1 of its frames: each animation
    bends and turns the body its own way, so that no two look alike; at phase 1 it is not the
    pose of phase 0 (a closed animation keys phase 0 again at its end)."""
    s = math.sin(2 * math.pi * phase) + phase
    crouch = 12 <= index <= 16
    dead = index >= 16
    pose = {
        "hips": ((90 * phase if dead else 0, 0, 18 * index + 10 * s),
                 (0.0, 0.05 * s, -0.4 if crouch else 0.0)),
        "spine": ((15 + 3 * index + 10 * s, 5 * (index % 3), 0), None),
        "chest": ((-10 + 8 * s, 4 * (index % 5) - 8, 0), None),
        "arm": ((0, -30 - 4 * index - 25 * s, 10 * (index % 4)), None),
        "head": ((5 * (index % 7) - 15, 0, 30 * s), None),
    }
    return pose


def player(out_png, segments, rings):
    image = write_png(out_png, 128, [(0.7, 0.6, 0.4, 1), (0.3, 0.2, 0.6, 1)])
    body = cylinder("body", segments, rings, 0.25, 1.75, 0.0, textured_material("skin", image))
    weapon_png = out_png[:-4] + "_weapon.png"
    wimage = write_png(weapon_png, 32, [(0.5, 0.5, 0.5, 1), (0.1, 0.1, 0.1, 1)])
    weapon = cylinder("weapon", 8, 3, 0.05, 0.6, 0.0, textured_material("metal", wimage))
    # The gun lies along +y in the right hand.
    for v in weapon.data.vertices:
        v.co = Vector((0.45 + v.co.x, v.co.z - 0.1, 1.1 + v.co.y))
    ends = [0.0, 0.6, 1.1, 1.45, 1.75]
    rig = armature("rig", [("hips", (0, 0, 0), (0, 0, 0.6), None),
                           ("spine", (0, 0, 0.6), (0, 0, 1.1), "hips"),
                           ("chest", (0, 0, 1.1), (0, 0, 1.45), "spine"),
                           ("head", (0, 0, 1.45), (0, 0, 1.75), "chest"),
                           ("arm", (0.25, 0, 1.3), (0.45, 0, 1.1), "chest")])
    skin(body, rig, chain_weights(["hips", "spine", "chest", "head"], ends, "arm"))
    skin(weapon, rig, lambda co: {"arm": 1.0})
    for index, (name, count, closed) in enumerate(PLAYER_ANIMATIONS):
        last = count if closed else count - 1
        keys = {}
        for f in sorted({0, last // 2, last}):
            phase = f / last if last else 0.0
            keys[f] = player_pose(index, 0.0 if closed and f == last else phase)
        make_action(rig, name, keys)
    return [body, weapon], rig, [(n, c if closed else c - 1, closed)
                                 for n, c, closed in PLAYER_ANIMATIONS]


def evaluated(objects, rig, animations):
    """Blender's evaluated meshes: every mesh at every whole frame of every animation."""
    scene = bpy.context.scene
    out = {"fps": FPS, "objects": {}, "animations": []}
    for obj in objects:
        mesh = obj.data
        uvs = [set() for _ in mesh.vertices]
        layer = mesh.uv_layers.active.data
        for loop in mesh.loops:
            u, v = layer[loop.index].uv
            uvs[loop.vertex_index].add((round(u, 6), round(1.0 - v, 6)))
        mesh.calc_loop_triangles()
        out["objects"][obj.name] = {
            "vertices": len(mesh.vertices),
            "triangles": len(mesh.loop_triangles),
            "uvs": [sorted(s) for s in uvs],
            "rest": [list(obj.matrix_world @ v.co) for v in mesh.vertices],
        }
    for name, last, closed in animations:
        if rig is not None:
            ad = rig.animation_data
            ad.action = bpy.data.actions[name]
        else:
            ad = objects[0].data.shape_keys.animation_data
            ad.action = bpy.data.actions[name]
        samples = {o.name: [] for o in objects}
        for frame in range(0, last + 1):
            scene.frame_set(frame)
            depsgraph = bpy.context.evaluated_depsgraph_get()
            for obj in objects:
                ev = obj.evaluated_get(depsgraph)
                m = ev.to_mesh()
                world = ev.matrix_world
                samples[obj.name].append([[round(c, 6) for c in world @ v.co]
                                          for v in m.vertices])
                ev.to_mesh_clear()
        ad.action = None
        out["animations"].append({"name": name, "closed": closed, "frames": last,
                                  "samples": samples})
    return out


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    kind, glb = args[0], args[1]
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = FPS
    scene.render.fps_base = 1.0
    scene.frame_start, scene.frame_end = 0, 250
    png = glb[:-4] + ".png"
    if kind in ("rigged", "unweighted"):
        objects, rig, animations = rigged(png, kind == "unweighted")
    elif kind == "shapekeys":
        objects, rig, animations = shapekeys(png)
    elif kind == "player":
        objects, rig, animations = player(png, 16, 18)
    elif kind == "bench":
        objects, rig, animations = player(png, 40, 48)
    else:
        raise SystemExit(f"unknown kind {kind}")
    bpy.ops.export_scene.gltf(filepath=glb, export_format="GLB", export_animations=True,
                              export_frame_range=False, export_force_sampling=True,
                              export_nla_strips=True, export_optimize_animation_size=False,
                              export_anim_single_armature=False, export_def_bones=False,
                              export_skins=True, export_morph=True, export_apply=False,
                              export_yup=True, export_texcoords=True, export_normals=True)
    if len(args) > 2:
        data = evaluated(objects, rig, animations)
        with open(args[2], "w") as f:
            json.dump(data, f, separators=(",", ":"))
    counts = {o.name: len(o.data.vertices) for o in objects}
    print(f"BUILT {kind} {glb} vertices {counts}", flush=True)


main()
