import {
  ActivityIcon as ActivityGlyph,
  BotIcon as BotGlyph,
  ChevronDownIcon as ChevronDownGlyph,
  CodeXmlIcon as CodeXmlGlyph,
  EllipsisVerticalIcon as EllipsisVerticalGlyph,
  FolderIcon as FolderGlyph,
  FolderOpenDotIcon as FolderOpenDotGlyph,
  FolderOpenIcon as FolderOpenGlyph,
  FolderXIcon as FolderXGlyph,
  GitBranchIcon as GitBranchGlyph,
  GitCommitHorizontalIcon as GitCommitHorizontalGlyph,
  LayoutGridIcon as LayoutGridGlyph,
  PinIcon as PinGlyph,
  PlayIcon as PlayGlyph,
  SlidersHorizontalIcon as SlidersHorizontalGlyph,
  SquareIcon as SquareGlyph,
  TriangleAlertIcon as TriangleAlertGlyph,
} from "lucide-react";
import { lean } from "@/icons/lean";

// The icons on every card, list row and sidebar row: a screenful of them mounts at once with
// each category switch, search or sort, so they are drawn the lean way (see icons/lean).

export const ActivityIcon = lean(ActivityGlyph);
export const BotIcon = lean(BotGlyph);
export const ChevronDownIcon = lean(ChevronDownGlyph);
export const CodeXmlIcon = lean(CodeXmlGlyph);
export const EllipsisVerticalIcon = lean(EllipsisVerticalGlyph);
export const FolderIcon = lean(FolderGlyph);
export const FolderOpenDotIcon = lean(FolderOpenDotGlyph);
export const FolderOpenIcon = lean(FolderOpenGlyph);
export const FolderXIcon = lean(FolderXGlyph);
export const GitBranchIcon = lean(GitBranchGlyph);
export const GitCommitHorizontalIcon = lean(GitCommitHorizontalGlyph);
export const LayoutGridIcon = lean(LayoutGridGlyph);
export const PinIcon = lean(PinGlyph);
export const PlayIcon = lean(PlayGlyph);
export const SlidersHorizontalIcon = lean(SlidersHorizontalGlyph);
export const SquareIcon = lean(SquareGlyph);
export const TriangleAlertIcon = lean(TriangleAlertGlyph);
