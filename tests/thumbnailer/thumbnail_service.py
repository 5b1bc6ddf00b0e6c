#!/usr/bin/python3
"""Asks a real thumbnail service for the thumbnails of files, as a file manager does.

    thumbnail_service.py tumbler FILE...   over D-Bus, org.freedesktop.thumbnails.Thumbnailer1
                                           Queue (the service a session bus starts on demand:
                                           run under dbus-run-session)
    thumbnail_service.py gnome FILE...     GnomeDesktop's DesktopThumbnailFactory in this process:
                                           generate_thumbnail, then save_thumbnail

Each file's MIME type is the one the shared MIME database gives it (XDG_DATA_HOME and
XDG_DATA_DIRS, as for any program). For each file, in order, one line on stdout:
    MIME FILE TYPE
then either
    OK FILE THUMBNAIL      the thumbnail the service saved, normal size (128), in the XDG cache
or
    FAIL FILE MESSAGE      what the service answered.
Exit status 0 when every line could be written (failures included), 1 when the service could not
be reached or did not finish within a minute.
"""

import hashlib
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

TIMEOUT_SECONDS = 60


def cached_thumbnail(uri):
    """Where the freedesktop.org thumbnail cache keeps the normal thumbnail of URI."""
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    name = hashlib.md5(uri.encode()).hexdigest() + ".png"
    return os.path.join(cache, "thumbnails", "normal", name)


def with_tumbler(files, uris, mimes):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    proxy = Gio.DBusProxy.new_sync(
        bus, Gio.DBusProxyFlags.NONE, None,
        "org.freedesktop.thumbnails.Thumbnailer1",
        "/org/freedesktop/thumbnails/Thumbnailer1",
        "org.freedesktop.thumbnails.Thumbnailer1", None)
    loop = GLib.MainLoop()
    state = {"handle": None, "finished": False, "errors": {}}

    def on_signal(_proxy, _sender, name, parameters):
        values = parameters.unpack()
        if values[0] != state["handle"]:
            return
        if name == "Error":
            for uri in values[1]:
                state["errors"][uri] = "%d %s" % (values[2], values[3])
        elif name == "Finished":
            state["finished"] = True
            loop.quit()

    proxy.connect("g-signal", on_signal)
    # Queue(uris, mime_types, flavor, scheduler, handle_to_unqueue) -> handle
    reply = proxy.call_sync(
        "Queue", GLib.Variant("(asasssu)", (uris, mimes, "normal", "default", 0)),
        Gio.DBusCallFlags.NONE, TIMEOUT_SECONDS * 1000, None)
    state["handle"] = reply.unpack()[0]
    GLib.timeout_add_seconds(TIMEOUT_SECONDS, loop.quit)
    loop.run()
    if not state["finished"]:
        print("tumbler did not finish within %d s" % TIMEOUT_SECONDS, file=sys.stderr)
        return 1
    for f, uri in zip(files, uris):
        thumbnail = cached_thumbnail(uri)
        if uri in state["errors"]:
            print("FAIL", f, state["errors"][uri])
        elif not os.path.isfile(thumbnail):
            print("FAIL", f, "no thumbnail saved at", thumbnail)
        else:
            print("OK", f, thumbnail)
    return 0


def with_gnome(files, uris, mimes):
    gi.require_version("GnomeDesktop", "3.0")
    from gi.repository import GnomeDesktop

    factory = GnomeDesktop.DesktopThumbnailFactory.new(
        GnomeDesktop.DesktopThumbnailSize.NORMAL)
    for f, uri, mime in zip(files, uris, mimes):
        mtime = int(os.stat(f).st_mtime)
        if not factory.can_thumbnail(uri, mime, mtime):
            print("FAIL", f, "no thumbnailer for", mime)
            continue
        try:
            picture = factory.generate_thumbnail(uri, mime, None)
            factory.save_thumbnail(picture, uri, mtime, None)
        except GLib.Error as e:
            print("FAIL", f, e.message)
            continue
        print("OK", f, factory.lookup(uri, mtime))
    return 0


def main(argv):
    if len(argv) < 3 or argv[1] not in ("tumbler", "gnome"):
        print(__doc__, file=sys.stderr)
        return 2
    files = [os.path.abspath(f) for f in argv[2:]]
    uris = [Gio.File.new_for_path(f).get_uri() for f in files]
    mimes = []
    for f in files:
        info = Gio.File.new_for_path(f).query_info(
            "standard::content-type", Gio.FileQueryInfoFlags.NONE, None)
        mimes.append(info.get_content_type())
        print("MIME", f, mimes[-1])
    run = with_tumbler if argv[1] == "tumbler" else with_gnome
    return run(files, uris, mimes)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
