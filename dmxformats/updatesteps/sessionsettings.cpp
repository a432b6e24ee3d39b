// "qmv_session" 15 to 16: the render settings' movie and poster settings
// move up to the session, and both get the later settings' defaults.
#include <cstring>

#include "datamodel/datamodel.h"
#include "dmxformats/updatesteps/updatesteps.h"

// Picks the session settings by element name, not by type, and lifts two nested elements out of
// the render settings onto the session. They are relinked by handle, not copied, so other
// references to them still reach the same elements. Each link is read before the render settings
// lose the attribute that holds it.
bool ConvertSessionSettings(CDmElement* element) {
    if (!element || std::strcmp(element->GetName(), "sessionSettings") != 0) return true;
    CDmElement* session = element;
    session->RemoveAttribute("manipulatorSettings");
    CDmElement* render = session->GetValueElement("renderSettings");
    if (!render) return true;

    CDmElement* movie = render->GetValueElement("MovieSettings");
    // The session gets this attribute even when there are no movie settings; it then holds the
    // invalid handle.
    session->SetValueElementHandle("movieSettings", movie ? movie->GetHandle() : DMELEMENT_HANDLE_INVALID);
    render->RemoveAttribute("MovieSettings");
    if (movie) {
        for (const char* name :
             {"shutterSpeed", "framerate", "nLayoffState", "startTime", "endTime", "renderOnlySelectedClips"})
            movie->RemoveAttribute(name);
        movie->InitValueInt("videoTarget", 2);
        movie->InitValueInt("audioTarget", 2);
        movie->InitValueBool("stereoscopic", false);
        movie->InitValueBool("stereoSingleFile", false);
        movie->InitValueBool("clearDecals", false);
        movie->InitValueInt("width", 1280);
        movie->InitValueInt("height", 720);
        // A filename that is already present is kept.
        if (!movie->FindAttribute("filename")) movie->SetValueString("filename", "");
    }

    CDmElement* poster = render->GetValueElement("PosterSettings");
    session->SetValueElementHandle("posterSettings", poster ? poster->GetHandle() : DMELEMENT_HANDLE_INVALID);
    for (const char* name : {"PosterSettings", "syncEngineFramerate", "showFocalPlane", "showCameraFrustum",
                             "showViewTargets", "StereoFlip"})
        render->RemoveAttribute(name);

    // The render defaults do not depend on movie or poster settings being present; only missing
    // render settings skip them.
    render->InitValueInt("ambientOcclusionMode", 0);
    render->InitValueInt("showAmbientOcclusion", 0);
    render->InitValueInt("drawGameRenderablesMask", 216);
    render->InitValueInt("drawToolRenderablesMask", 15);
    render->InitValueFloat("toneMapScale", 1.0f);
    return true;
}
