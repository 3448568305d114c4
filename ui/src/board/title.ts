import { categoryLabel, lookup, titleWithCount } from "@/i18n/translate";
import type { Language } from "@/model/appearance";
import type { SelectionSubject } from "@/model/selection";

/** The label of the selection, with the number of visible projects when there are any. */
export function boardTitle(language: Language, subject: SelectionSubject, visibleCount: number): string {
  let title: string;
  switch (subject.kind) {
    case "all":
      title = lookup(language, "allProjects");
      break;
    case "uncategorized":
      title = lookup(language, "uncategorized");
      break;
    case "missingFolders":
      title = lookup(language, "missingFolders");
      break;
    case "running":
      title = lookup(language, "running");
      break;
    case "category":
      title = categoryLabel(language, subject.category);
      break;
    case "missing":
      title = lookup(language, "projects");
      break;
  }
  return visibleCount > 0 ? titleWithCount(language, title, visibleCount) : title;
}
