import { PipetteIcon } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { useTranslation } from "@/i18n/useTranslation";
import { cn } from "@/lib/cn";
import { useLatest } from "@/lib/useLatest";
import { hasScreenColorSampler, pickScreenColor } from "@/shell/services";
import { hexToHsv, hsvToHex, normalizeHexColor, PICKER_FALLBACK_COLOR, type Hsv } from "./conversions";

export interface ColorPickerProps {
  /** The colour to show. Anything that is not a valid colour starts the control at blue. */
  value: string;
  /** Receives every colour the user makes, as "#rrggbb" in lower case. */
  onChange(color: string): void;
  /** Language of the control's own texts, when it differs from the applied one. */
  language?: string;
  className?: string;
}

const FIELD_COLOR = /^#[0-9a-fA-F]{6}$/;

function clamp01(value: number): number {
  return Math.min(1, Math.max(0, value));
}

function initialHex(value: string): string {
  return normalizeHexColor(value) ?? PICKER_FALLBACK_COLOR;
}

/**
 * A saturation/value square, a hue slider, a hexadecimal field and a screen-colour button.
 * It knows nothing of what the colour is for: it is given a colour and reports each one made.
 */
export function ColorPicker({ value, onChange, language, className }: ColorPickerProps) {
  const { t } = useTranslation(language);
  const [hsv, setHsv] = useState<Hsv>(() => hexToHsv(initialHex(value)));
  const [text, setText] = useState(() => initialHex(value));
  const squareRef = useRef<HTMLDivElement>(null);
  const currentHex = hsvToHex(hsv);
  const currentHexRef = useLatest(currentHex);
  const samplerAvailable = hasScreenColorSampler();

  // Follow the caller when it hands over a different valid colour. The colour just reported
  // comes back unchanged and is ignored, so the hue of a grey or black survives the round trip.
  useEffect(() => {
    const given = normalizeHexColor(value);
    if (given === null || given === currentHexRef.current) return;
    setHsv(hexToHsv(given));
    setText(given);
  }, [value, currentHexRef]);

  const commit = (next: Hsv) => {
    const hex = hsvToHex(next);
    setHsv(next);
    setText(hex);
    onChange(hex);
  };

  const pickFromSquare = (event: PointerEvent<HTMLDivElement>) => {
    const rect = squareRef.current?.getBoundingClientRect();
    if (!rect || rect.width === 0 || rect.height === 0) return;
    const s = clamp01((event.clientX - rect.left) / rect.width);
    const v = 1 - clamp01((event.clientY - rect.top) / rect.height);
    commit({ h: hsv.h, s, v });
  };

  const onSquarePointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    pickFromSquare(event);
  };

  const onSquarePointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if ((event.buttons & 1) === 0) return;
    pickFromSquare(event);
  };

  const onSquarePointerUp = (event: PointerEvent<HTMLDivElement>) => {
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
  };

  const onSquareKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.shiftKey ? 0.1 : 0.01;
    const moves: Record<string, [number, number]> = {
      ArrowLeft: [-step, 0],
      ArrowRight: [step, 0],
      ArrowUp: [0, step],
      ArrowDown: [0, -step],
    };
    const move = moves[event.key];
    if (!move) return;
    event.preventDefault();
    commit({ h: hsv.h, s: clamp01(hsv.s + move[0]), v: clamp01(hsv.v + move[1]) });
  };

  const acceptText = (typed: string) => {
    const withHash = typed.startsWith("#") ? typed : `#${typed}`;
    setText(withHash);
    const color = normalizeHexColor(withHash);
    if (color === null) return;
    setHsv(hexToHsv(color));
    onChange(color);
  };

  const sampleScreen = async () => {
    const picked = await pickScreenColor();
    if (picked !== null) acceptText(picked);
  };

  const fieldInvalid = !FIELD_COLOR.test(text);

  return (
    <div className={cn("flex w-64 flex-col gap-3", className)}>
      <div
        ref={squareRef}
        tabIndex={0}
        data-testid="color-square"
        className="relative h-36 w-full cursor-crosshair touch-none overflow-hidden rounded-md outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
        style={{ backgroundColor: `hsl(${hsv.h} 100% 50%)` }}
        onPointerDown={onSquarePointerDown}
        onPointerMove={onSquarePointerMove}
        onPointerUp={onSquarePointerUp}
        onPointerCancel={onSquarePointerUp}
        onKeyDown={onSquareKeyDown}
      >
        <div className="absolute inset-0 bg-gradient-to-r from-white to-transparent" />
        <div className="absolute inset-0 bg-gradient-to-t from-black to-transparent" />
        <div
          className="pointer-events-none absolute size-3 -translate-x-1/2 translate-y-1/2 rounded-full border-2 border-white shadow-[0_0_0_1px_rgba(0,0,0,0.3)]"
          style={{ left: `${hsv.s * 100}%`, bottom: `${hsv.v * 100}%` }}
        />
      </div>
      <div className="flex items-center gap-3">
        <span
          className="size-7 shrink-0 rounded-md border border-border"
          style={{ backgroundColor: currentHex }}
          data-testid="color-swatch"
        />
        <input
          type="range"
          min={0}
          max={360}
          step={1}
          aria-label="Hue"
          value={Math.round(hsv.h)}
          onChange={(event) => commit({ ...hsv, h: Number(event.target.value) })}
          className="hue-slider h-3 w-full cursor-pointer appearance-none rounded-full"
        />
      </div>
      <div className="flex items-center gap-2">
        <Input
          aria-label={t("hexColor")}
          aria-invalid={fieldInvalid}
          spellCheck={false}
          autoComplete="off"
          value={text}
          onChange={(event) => acceptText(event.target.value)}
          onBlur={() => setText(currentHex)}
          className={cn("h-8 font-mono uppercase", fieldInvalid && "border-red-500 focus-visible:border-red-500")}
        />
        <Button
          variant="outline"
          size="icon-sm"
          aria-label={t("pickScreenColor")}
          title={t("pickScreenColor")}
          disabled={!samplerAvailable}
          onClick={() => void sampleScreen()}
        >
          <PipetteIcon aria-hidden="true" />
        </Button>
      </div>
    </div>
  );
}
