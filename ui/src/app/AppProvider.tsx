import { describeError } from "@/i18n/coreErrors";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { createTranslator } from "@/i18n/translate";
import { LanguageProvider } from "@/i18n/useTranslation";
import { asError, isDesktop } from "@/shell/bridge";
import { checkConfig, loadConfig, saveConfig, setWindowBackgroundColor } from "@/shell/commands";
import { CONFIG_UNREADABLE_EVENT, CONFIG_UPDATED_EVENT, listen, setShellBackgroundColor, systemLanguage } from "@/shell/services";
import { applyAppearance, type WindowPainter } from "@/theme/appearance";
import { AppContext, type AppContextValue, type UpdateOptions } from "./context";
import { defaultConfig } from "@/model/defaults";
import { normalizeConfig } from "@/model/normalize";
import { appendProject, removeProject, replaceProject } from "@/model/operations";
import type { AppConfig, Project } from "@/model/types";

const desktopPainter: WindowPainter = {
  setShellBackground: ({ red, green, blue, alpha }) => setShellBackgroundColor(red, green, blue, alpha),
  setNativeBackground: setWindowBackgroundColor,
};

// User Timing marks around each load, so the time from the core's answer to the painted
// board can be read in the real window (performance.getEntriesByName).
function markLoad(name: string) {
  if (typeof performance !== "undefined" && typeof performance.mark === "function") performance.mark(name);
}

function markAfterPaint(name: string) {
  // A task queued from an animation frame callback runs once that frame has been painted.
  requestAnimationFrame(() => setTimeout(() => markLoad(name), 0));
}

/**
 * Holds the one working copy of the configuration. Every change is a whole record that is
 * normalised, saved, and adopted only once the save has succeeded, so the page never shows
 * something the store does not hold.
 */
export function AppProvider({ children }: { children: ReactNode }) {
  const [config, setConfig] = useState<AppConfig>(() => normalizeConfig(defaultConfig()));
  const [loading, setLoading] = useState(true);
  // While the stored file cannot be read, the user's chosen language is unknown: the system's
  // locale stands in for it (null once a load succeeded).
  const [unreadableLanguage, setUnreadableLanguage] = useState<string | null>(null);
  const unreadableLanguageRef = useRef<string | null>(null);
  // The latest adopted record, readable synchronously: changes made one after another (such
  // as several dropped folders) each build on the previous one, not on a stale render.
  const configRef = useRef(config);
  // Saves reach the core in the order they are sent and are written in that order. Answers
  // can come back in any order, so only the answer of the newest save is adopted, and a load
  // answer that was overtaken by a save is dropped instead of replacing newer data.
  const savesStarted = useRef(0);
  const newestAdoptedSave = useRef(0);
  const loadsStarted = useRef(0);
  const loadedOnce = useRef(false);

  const adopt = useCallback((next: AppConfig) => {
    configRef.current = next;
    setConfig(next);
  }, []);

  const texts = () => createTranslator(unreadableLanguageRef.current ?? configRef.current.appearance.language);

  const refresh = useCallback(async () => {
    const load = ++loadsStarted.current;
    const savesBefore = savesStarted.current;
    try {
      const answer = await loadConfig();
      loadedOnce.current = true;
      markLoad("orvik:config-loaded");
      const loaded = normalizeConfig(answer);
      if (load === loadsStarted.current && savesBefore === savesStarted.current) {
        unreadableLanguageRef.current = null;
        setUnreadableLanguage(null);
        adopt(loaded);
        markAfterPaint("orvik:config-painted");
      }
    } catch (error) {
      if (!loadedOnce.current) {
        const language = await systemLanguage();
        unreadableLanguageRef.current = language;
        setUnreadableLanguage(language);
      }
      toast.error(texts()("loadConfigFailed", { error: describeError(error, texts()) }));
    } finally {
      setLoading(false);
    }
  }, [adopt]);

  const updateConfig = useCallback(
    async (next: AppConfig, options: UpdateOptions = {}) => {
      const normalized = normalizeConfig(next);
      const save = ++savesStarted.current;
      let overridden;
      try {
        overridden = await saveConfig(normalized);
      } catch (error) {
        toast.error(texts()("saveFailed", { error: describeError(error, texts()) }));
        throw asError(error);
      }
      if (save > newestAdoptedSave.current) {
        newestAdoptedSave.current = save;
        // What is saved is what the user chose, whatever the system's locale says.
        unreadableLanguageRef.current = null;
        setUnreadableLanguage(null);
        adopt(normalized);
      }
      const t = createTranslator(normalized.appearance.language);
      if (!options.silent) toast.success(t("configSaved"));
      // Another program changed these meanwhile; the user's version was kept, but they should
      // know, and look.
      for (const project of overridden) toast.info(t("keptYourChanges", { name: project.title }));
    },
    [adopt],
  );

  const addProject = useCallback(
    (project: Project) => updateConfig(appendProject(configRef.current, project)),
    [updateConfig],
  );

  const updateProject = useCallback(
    (project: Project) => updateConfig(replaceProject(configRef.current, project)),
    [updateConfig],
  );

  const deleteProject = useCallback(
    (projectId: string) => updateConfig(removeProject(configRef.current, projectId)),
    [updateConfig],
  );

  useEffect(() => {
    // The rule cannot see that `refresh` is asynchronous: it sets state only once the core has
    // answered, never while the effect runs.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void refresh();
    // The agent server writes the file behind the page's back and announces it; the payload
    // carries nothing, the file is simply read again.
    const stopUpdated = listen(CONFIG_UPDATED_EVENT, () => void refresh());
    // A hand edit that does not read: say why, and keep the board as it was.
    const stopUnreadable = listen(CONFIG_UNREADABLE_EVENT, (payload) =>
      toast.error(texts()("configChangedUnreadable", { error: describeError(payload, texts()) })),
    );
    // Where the file system does not report changes (network mounts), a look when the window
    // comes back is the fall-back.
    const onFocus = () => void checkConfig().catch(() => {});
    window.addEventListener("focus", onFocus);
    return () => {
      stopUpdated();
      stopUnreadable();
      window.removeEventListener("focus", onFocus);
    };
  }, [refresh]);

  // Runs for every adopted record, not only when the appearance differs: the native window
  // is told its colour again after each load and save.
  useLayoutEffect(() => {
    applyAppearance(config.appearance, document.documentElement, isDesktop() ? desktopPainter : undefined);
  }, [config.appearance]);

  const value = useMemo<AppContextValue>(
    () => ({ config, loading, updateConfig, addProject, updateProject, deleteProject, refresh }),
    [config, loading, updateConfig, addProject, updateProject, deleteProject, refresh],
  );

  return (
    <AppContext.Provider value={value}>
      <LanguageProvider language={unreadableLanguage ?? config.appearance.language}>{children}</LanguageProvider>
    </AppContext.Provider>
  );
}
